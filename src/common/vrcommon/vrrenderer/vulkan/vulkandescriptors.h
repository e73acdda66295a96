#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkandevice.h"

#include <list>
#include <span>
#include <vector>

/// One resource in a descriptor set: a buffer, an image view in a layout, or a sampler.
struct VulkanBinding_t {
    uint32_t unBinding;
    VkDescriptorType eType;
    VkShaderStageFlags unStages;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout eLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkSampler sampler = VK_NULL_HANDLE;

    bool operator==(const VulkanBinding_t&) const = default;
};

/// Hands out descriptor sets, from another pool whenever one is full. It must outlive them.
class CVulkanDescriptorPools {
    struct Pool_t {
        VulkanObject<VkDescriptorPool> pool;
        uint32_t unSets = 0;
    };

public:
    struct SetDeleter_t {
        const CVulkanDevice* pDevice;
        Pool_t* pPool;

        void operator()(VkDescriptorSet set) const;
    };
    using Set = std::unique_ptr<VkDescriptorSet_T, SetDeleter_t>;

    explicit CVulkanDescriptorPools(const CVulkanDevice& device) : m_device(device) {}

    VulkanObject<VkDescriptorSetLayout>
    CreateLayout(std::span<const VulkanBinding_t> bindings) const;
    /// Written once, with these bindings. Null on failure.
    Set CreateSet(VkDescriptorSetLayout layout, std::span<const VulkanBinding_t> bindings);

private:
    Set Allocate(Pool_t& pool, VkDescriptorSetLayout layout) const;
    Set Allocate(VkDescriptorSetLayout layout);

    const CVulkanDevice& m_device;
    std::list<Pool_t> m_pools;
};
