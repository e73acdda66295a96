/*
 * Creates descriptor set layouts and sets from lists of bindings, adding pools as the old ones
 * fill up. CreateSet takes a set from the first pool with room and writes its resources; the set's
 * deleter later returns it to that same pool, which makes the room reusable. The layout given to
 * CreateSet has to match the bindings given with it.
 */
#include "vrcommon/vrrenderer/vulkan/vulkandescriptors.h"

namespace {

// Serves both as Vulkan's limit for a pool and as the count at which Allocate passes it over. At
// 200 sets a pool holds 8 * 200 = 1600 uniform buffers.
constexpr uint32_t k_unSetsPerPool = 200;

/// Room for that many sets with every slot in use.
constexpr VkDescriptorPoolSize k_poolSizes[] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8 * k_unSetsPerPool},
    {VK_DESCRIPTOR_TYPE_SAMPLER, 4 * k_unSetsPerPool},
    {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 16 * k_unSetsPerPool},
    {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 16 * k_unSetsPerPool},
};

} // namespace

// Freeing single sets requires the pool's FREE_DESCRIPTOR_SET flag. The pool pointer stays valid
// while other pools are added, because a std::list does not move its elements.
void CVulkanDescriptorPools::SetDeleter_t::operator()(VkDescriptorSet set) const {
    (*pDevice)->vkFreeDescriptorSets(pDevice->Get(), pPool->pool.get(), 1, &set);
    --pPool->unSets;
}

VulkanObject<VkDescriptorSetLayout>
CVulkanDescriptorPools::CreateLayout(std::span<const VulkanBinding_t> bindings) const {
    // Only slot, type and stages matter here; the resources themselves may still be unset.
    std::vector<VkDescriptorSetLayoutBinding> entries;
    for (const VulkanBinding_t& binding : bindings)
        entries.push_back({binding.unBinding, binding.eType, 1, binding.unStages});
    return m_device.Create(m_device->vkCreateDescriptorSetLayout,
                           m_device->vkDestroyDescriptorSetLayout,
                           {.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
                            .bindingCount = uint32_t(entries.size()),
                            .pBindings = entries.data()});
}

CVulkanDescriptorPools::Set CVulkanDescriptorPools::Allocate(Pool_t& pool,
                                                             VkDescriptorSetLayout layout) const {
    const VkDescriptorSetAllocateInfo info{.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
                                           .descriptorPool = pool.pool.get(),
                                           .descriptorSetCount = 1,
                                           .pSetLayouts = &layout};
    VkDescriptorSet set = VK_NULL_HANDLE;
    // A full pool is not even asked. A refusal by Vulkan is treated the same way, and the caller
    // tries elsewhere.
    if (pool.unSets == k_unSetsPerPool ||
        m_device->vkAllocateDescriptorSets(m_device.Get(), &info, &set) != VK_SUCCESS)
        return nullptr;
    ++pool.unSets;
    return {set, {&m_device, &pool}};
}

CVulkanDescriptorPools::Set CVulkanDescriptorPools::Allocate(VkDescriptorSetLayout layout) {
    for (Pool_t& pool : m_pools) {
        if (Set set = Allocate(pool, layout))
            return set;
    }

    auto pool = m_device.Create(m_device->vkCreateDescriptorPool, m_device->vkDestroyDescriptorPool,
                                {.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
                                 .flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT,
                                 .maxSets = k_unSetsPerPool,
                                 .poolSizeCount = std::size(k_poolSizes),
                                 .pPoolSizes = k_poolSizes});
    if (!pool)
        return nullptr;
    // The newest pool goes to the front, where the next search starts, since it is the likeliest
    // to have room.
    m_pools.push_front({std::move(pool)});
    return Allocate(m_pools.front(), layout);
}

CVulkanDescriptorPools::Set
CVulkanDescriptorPools::CreateSet(VkDescriptorSetLayout layout,
                                  std::span<const VulkanBinding_t> bindings) {
    // The set is fresh, so no GPU work can be using it while it is written.
    Set set = Allocate(layout);
    if (!set)
        return nullptr;

    // vkUpdateDescriptorSets reads the two info structures during the call, so they need to live
    // for only one round of the loop.
    for (const VulkanBinding_t& binding : bindings) {
        const VkDescriptorBufferInfo buffer{binding.buffer, 0, VK_WHOLE_SIZE};
        const VkDescriptorImageInfo image{binding.sampler, binding.view, binding.eLayout};
        // A binding with a buffer is written as a buffer, any other as an image. For a plain
        // sampler Vulkan ignores the view and layout of the image info.
        const VkWriteDescriptorSet write{.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                         .dstSet = set.get(),
                                         .dstBinding = binding.unBinding,
                                         .descriptorCount = 1,
                                         .descriptorType = binding.eType,
                                         .pImageInfo = binding.buffer ? nullptr : &image,
                                         .pBufferInfo = binding.buffer ? &buffer : nullptr};
        m_device->vkUpdateDescriptorSets(m_device.Get(), 1, &write, 0, nullptr);
    }
    return set;
}
