#pragma once

#include "scene.h"

#include <volk.h>

/// The scene in hand-written Vulkan, at its cheapest: a descriptor set made beforehand for each
/// texture, and the constants at a dynamic offset. It only records, and lives until the process
/// ends; its images and buffer are borrowed from the layer, to spare the allocations.
class CRawVulkanScene {
public:
    explicit CRawVulkanScene(gpu::IDevice& lender);

    void Record();
    void Reset();

private:
    void CreateDevice();
    VkImageView BorrowImage(gpu::IDevice& lender);
    void CreatePass(gpu::IDevice& lender);
    void CreateSets(gpu::IDevice& lender);
    void CreatePipeline();

    VkDevice m_device;
    VkCommandPool m_pool;
    VkCommandBuffer m_commands;
    VkRenderPass m_pass;
    VkFramebuffer m_framebuffer;
    VkPipelineLayout m_layout;
    VkPipeline m_pipeline;
    std::array<VkDescriptorSet, k_unTextures> m_sets;
    std::vector<Transform_t> m_constants = std::vector<Transform_t>(k_unDraws);
};
