#pragma once

#include "gpu/vulkan/bufferstorage.h"
#include "gpu/vulkan/image.h"

namespace gpu {

/// A command buffer being recorded, and the one place where barriers are worked out. It knows the
/// few subresources that are not at rest. A command says what it requires, and then prepares.
class CCommandStream {
public:
    explicit CCommandStream(const CLogicalDevice& vk) : m_vk(vk) {}

    void Begin(VkCommandBuffer commands);
    /// Brings everything to rest. The caller ends the command buffer.
    VkCommandBuffer Finish();

    bool IsOpen() const { return m_commands != VK_NULL_HANDLE; }
    operator VkCommandBuffer() const { return m_commands; }

    void Require(const ImageRange_t& range, EUse eUse);
    void Require(CBufferStorage& buffer, EUse eUse);

    /// Records the barrier for what was required, if one is needed.
    void PrepareCopy();
    /// Also brings all else to rest, so that no draw has to leave its render pass in order to read.
    void PrepareShaders();

private:
    struct Active_t {
        CStorage* pStorage;
        CImage* pImage; ///< Null for a buffer.
        uint32_t unMip;
        uint32_t unLayer;
        EUse eUse = EUse::Rest;
        bool bRequired = false;
    };

    void Require(const Active_t& wanted, EUse eUse);
    void Transition(Active_t& active, EUse eUse);
    void RecordBarrier();

    const CLogicalDevice& m_vk;
    VkCommandBuffer m_commands = VK_NULL_HANDLE;
    std::vector<Active_t> m_active;

    VkPipelineStageFlags m_stagesBefore = 0;
    VkPipelineStageFlags m_stagesAfter = 0;
    VkMemoryBarrier m_bufferBarrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    std::vector<VkImageMemoryBarrier> m_imageBarriers;
};

} // namespace gpu
