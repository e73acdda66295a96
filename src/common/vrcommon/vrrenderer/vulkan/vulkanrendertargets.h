#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanqueues.h"

#include <span>

/// The bound render targets, and the render passes and framebuffers that draw into them.
class CVulkanRenderTargets {
public:
    /// Colour targets first, then the depth target.
    template <class T>
    using PerAttachment = std::array<T, VRRenderer::k_unMaxRenderTargets + 1>;

    /// What a pipeline must have in common with a render pass.
    struct Formats_t {
        PerAttachment<VkFormat> formats{};
        uint32_t unColorCount = 0;
        VkSampleCountFlagBits eSamples = VK_SAMPLE_COUNT_1_BIT;

        auto operator<=>(const Formats_t&) const = default;
    };

    struct Pass_t {
        Formats_t formats;
        VkRenderPass renderPass;
        VkFramebuffer framebuffer;
        VkExtent2D extent; ///< what all targets cover
    };

    CVulkanRenderTargets(const CVulkanDevice& device, CVulkanQueues& queues)
        : m_device(device), m_queues(queues) {}

    /// Null targets, and those that cannot be drawn into, are left out.
    void Set(std::span<VRRenderer::TextureBase* const> colors, VRRenderer::TextureBase* pDepth,
             const Viewport_t& viewport);

    /// The pass for the next draw, which carries out the targets' pending clears. Nothing without
    /// a target or with an empty viewport.
    std::optional<Pass_t> GetPass();
    /// Also sets the viewport.
    void BeginPass(const Pass_t& pass);
    void EndPass();

    /// Unbinds a texture that is being destroyed, and drops its framebuffers.
    void Forget(const VulkanVRRenderer::Texture& texture);

private:
    struct RenderPassKey_t {
        Formats_t formats;
        PerAttachment<VkImageLayout> layouts{};
        PerAttachment<bool> clears{};

        auto operator<=>(const RenderPassKey_t&) const = default;
    };
    using FramebufferKey_t = std::pair<VkRenderPass, PerAttachment<VkImageView>>;

    VulkanObject<VkRenderPass> CreateRenderPass(const RenderPassKey_t& key) const;
    VkRect2D GetScissor(VkExtent2D extent) const;

    const CVulkanDevice& m_device;
    CVulkanQueues& m_queues;
    std::vector<VulkanVRRenderer::Texture*> m_attachments;
    Viewport_t m_viewport;
    std::map<RenderPassKey_t, VulkanObject<VkRenderPass>> m_renderPasses;
    std::map<FramebufferKey_t, VulkanObject<VkFramebuffer>> m_framebuffers;
};
