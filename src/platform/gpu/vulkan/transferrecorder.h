#pragma once

#include "gpu/vulkan/buffer.h"
#include "gpu/vulkan/passrecorder.h"
#include "gpu/vulkan/texture.h"

namespace gpu {

/// Checks and records updates and copies. The meanings are IContext's.
class CTransferRecorder {
public:
    CTransferRecorder(const CLogicalDevice& vk, CRecorder& recorder, CPassRecorder& passes)
        : m_vk(vk), m_recorder(recorder), m_passes(passes) {}

    void UpdateBuffer(CBuffer& buffer, uint32_t unOffset, std::span<const std::byte> data);
    void CopyBuffer(CBuffer& destination, uint32_t unDestinationOffset, CBuffer& source,
                    uint32_t unSourceOffset, uint32_t unSize);

    void UpdateTexture(CTexture& texture, uint32_t unSubresource, const Box_t* pBox,
                       const void* pData, uint32_t unRowPitch);
    /// Fills the box from packed rows in upload memory.
    void Upload(CTexture& texture, uint32_t unSubresource, const Box_t& box, BufferSlice_t rows);
    void CopyTexture(CTexture& destination, uint32_t unDestinationSubresource, uint32_t unX,
                     uint32_t unY, CTexture& source, uint32_t unSourceSubresource,
                     const Box_t* pSourceBox);

private:
    /// The corner of a rectangle in a surface, in pixels.
    struct Corner_t {
        Surface_t surface;
        uint32_t unX = 0;
        uint32_t unY = 0;
    };

    CCommandStream& Prepare(const Surface_t& destination, const Surface_t& source);
    void CopyBytes(BufferSlice_t destination, BufferSlice_t source, uint64_t ulSize);
    void CopyPlane(const Plane_t& plane, const Corner_t& to, const Corner_t& from, VkExtent2D size);

    const CLogicalDevice& m_vk;
    CRecorder& m_recorder;
    CPassRecorder& m_passes;
};

/// The box that an update of the subresource covers; nothing if it is not a valid one.
std::optional<Box_t> GetUpdateBox(const CTexture& texture, uint32_t unSubresource,
                                  const Box_t* pBox);
Pitch_t GetBoxPitch(const CTexture& texture, const Box_t& box);

/// Copies rows that lie unRowPitch apart, or packed if that is zero, into packed rows.
void PackRows(std::byte* pPacked, const Pitch_t& packed, const void* pRows, uint32_t unRowPitch);

} // namespace gpu
