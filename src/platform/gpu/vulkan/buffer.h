#pragma once

#include "gpu/vulkan/recorder.h"
#include "gpu/vulkan/resourcebase.h"

namespace gpu {

/// Constant buffers and small meshes are streamed: their bytes stay with the CPU, and each version
/// that a draw reads is copied into upload memory. An update then needs no command and no barrier.
/// Such a buffer moves into storage of its own only while it holds what the GPU copied there.
class CBuffer final : public CResource<IBuffer> {
public:
    CBuffer(const ResourceSite_t& site, const BufferDesc_t& desc,
            std::shared_ptr<CSharedObject> pOpened = nullptr)
        : CResource(site, std::move(pOpened)), m_desc(desc) {}
    EResult Init();

    const BufferDesc_t& GetDesc() const override { return m_desc; }
    void SetDebugName(std::string_view sName) override;

    // The rest is for the immediate context's thread.

    bool IsStreamed() const { return m_bStreamed; }

    /// The contents of a streamed buffer; for a dynamic one, also what a map hands out.
    std::span<std::byte> GetShadow() { return m_shadow; }

    /// False if the update needs a GPU command.
    bool TryUpdateStreamed(uint32_t unOffset, std::span<const std::byte> data);

    /// Stops streaming, without moving the contents. Null when memory has run out.
    CBufferStorage* MoveToStorage();

    /// Where this batch finds the present contents; empty when memory has run out.
    BufferSlice_t GetSlice(CRecorder& recorder) {
        if (!m_bStreamed) {
            recorder.Use(*m_pStorage);
            return {m_pStorage.Get()};
        }
        if (m_ulSliceBatch != recorder.GetBatch())
            Stream(recorder);
        return m_slice;
    }

private:
    void Stream(CRecorder& recorder);

    const BufferDesc_t m_desc;
    CHold<CBufferStorage> m_pStorage;
    std::vector<std::byte> m_shadow;
    bool m_bStreamable = false;
    bool m_bStreamed = false;
    BufferSlice_t m_slice;
    uint64_t m_ulSliceBatch = 0; ///< The batch that m_slice belongs to; zero after a change.
};

} // namespace gpu
