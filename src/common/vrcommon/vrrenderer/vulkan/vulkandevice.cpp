/*
 * Wraps a Vulkan device that was created elsewhere: it loads the functions, allocates memory for
 * buffers and images, and names objects and command ranges for debugging tools. Init must succeed
 * before anything else is used, since it fills the function table and the memory properties on
 * which the later calls depend. Buffers and images share one path, from a requirements query
 * through the choice of a memory type to the allocation. Debug calls do nothing when their entry
 * points are absent.
 */
#include "vrcommon/vrrenderer/vulkan/vulkandevice.h"

#include "vrcore/log.h"

namespace {

// Vulkan does not accept a null label name, hence the substitute. The label only borrows the
// string, which must outlive it.
VkDebugUtilsLabelEXT MakeLabel(const char* pchName) {
    return {.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT,
            .pLabelName = pchName ? pchName : "null"};
}

} // namespace

// The answer to a memory query, with the dedicated part chained to it. memory points at its
// sibling, so a copy would still point into the original; pass it by reference. The dedicated
// flags start as zero and stay so when the older query, which knows nothing of them, is used.
struct CVulkanDevice::Requirements_t {
    VkMemoryDedicatedRequirements dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 memory{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, &dedicated};
};

bool CVulkanDevice::Init(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device) {
    // Handles are stored only once the functions have loaded, so a failed Init leaves the old
    // handles in place.
    if (!instance || !physicalDevice || !device || !m_functions.Load(instance, device))
        return false;
    m_physicalDevice = physicalDevice;
    m_device = device;

    TakeMemoryRequirementFunctions();

// The list macro applies this to each name, giving true && m_functions.a && m_functions.b and so
// on. A single missing function turns all debug output off.
#define VR_AND_LOADED(name) &&m_functions.name
    m_bDebugUtils = true VR_VULKAN_DEBUG_UTILS_FUNCTIONS(VR_AND_LOADED);
    LogInfo(m_bDebugUtils ? "Debug utils: enabled" : "Debug utils: disabled, missing entrypoints");

    // Kept for ChooseMemoryType, which then needs no further query.
    m_functions.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_memoryProperties);
    return true;
}

void CVulkanDevice::TakeMemoryRequirementFunctions() {
    // From Vulkan 1.1 on they are the core's, and an application need not turn on their extension.
    VkPhysicalDeviceProperties properties;
    m_functions.vkGetPhysicalDeviceProperties(m_physicalDevice, &properties);
    // A 1.0 device gets the KHR pointers even if core ones were loaded; a newer one gets them only
    // where the core pointer is null. If neither exists the pointer ends up null, and the
    // allocating methods use the older query.
    const bool bCore = properties.apiVersion >= VK_API_VERSION_1_1;
    if (!bCore || !m_functions.vkGetImageMemoryRequirements2)
        m_functions.vkGetImageMemoryRequirements2 = m_functions.vkGetImageMemoryRequirements2KHR;
    if (!bCore || !m_functions.vkGetBufferMemoryRequirements2)
        m_functions.vkGetBufferMemoryRequirements2 = m_functions.vkGetBufferMemoryRequirements2KHR;

    if (!m_functions.vkGetImageMemoryRequirements2)
        LogWithLevel(LogLevel_Error, "Failed to load extension: GetImageMemoryRequirements2KHR\n");
    if (!m_functions.vkGetBufferMemoryRequirements2)
        LogWithLevel(LogLevel_Error, "Failed to load extension: GetBufferMemoryRequirements2KHR\n");
}

// Returns the lowest index that fits in the earliest pass that has any. An unAllowedTypes of 0
// allows every type. Without bHostVisible the host flags are ignored, and only the preference for
// device-local memory, or against it, counts.
std::optional<uint32_t> CVulkanDevice::ChooseMemoryType(uint32_t unAllowedTypes,
                                                        bool bDeviceLocalFirst,
                                                        bool bHostVisible) const {
    constexpr VkMemoryPropertyFlags k_unMappable =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags k_unCached = k_unMappable | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    // Cached memory outranks the preferred location. Say type 0 is device-local, 1 is host-visible
    // and coherent, 2 is that and cached. A mappable buffer (bDeviceLocalFirst false) gets 2 in
    // the first pass; if the mask is 3, type 2 is out and the last pass finds 1.
    const std::pair<bool, VkMemoryPropertyFlags> passes[] = {{bDeviceLocalFirst, k_unCached},
                                                             {!bDeviceLocalFirst, k_unCached},
                                                             {!bDeviceLocalFirst, k_unMappable},
                                                             {bDeviceLocalFirst, k_unMappable}};

    for (const auto& [bDeviceLocal, unHostFlags] : passes) {
        for (uint32_t i = 0; i < m_memoryProperties.memoryTypeCount; ++i) {
            const VkMemoryPropertyFlags unFlags = m_memoryProperties.memoryTypes[i].propertyFlags;
            if ((unAllowedTypes == 0 || (unAllowedTypes >> i & 1)) &&
                bool(unFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) == bDeviceLocal &&
                (!bHostVisible || (unFlags & unHostFlags) == unHostFlags))
                return i;
        }
    }
    return std::nullopt;
}

// Takes either an image or a buffer, the other being null, as Vulkan demands of a dedicated
// allocation. Images look for device-local memory first even when they must be mappable; buffers
// do so only when they need not be.
VulkanObject<VkDeviceMemory> CVulkanDevice::Allocate(const Requirements_t& requirements,
                                                     VkImage image, VkBuffer buffer,
                                                     bool bHostVisible) const {
    const VkMemoryRequirements& memory = requirements.memory.memoryRequirements;
    const std::optional<uint32_t> unType =
        ChooseMemoryType(memory.memoryTypeBits, image || !bHostVisible, bHostVisible);
    if (!unType)
        return nullptr;

    const VkMemoryDedicatedAllocateInfo dedicated{
        .sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO,
        .image = image,
        .buffer = buffer};
    // The dedicated structure is chained in only if the driver asks for it, so otherwise both
    // handles go unused.
    const bool bDedicated = requirements.dedicated.prefersDedicatedAllocation ||
                            requirements.dedicated.requiresDedicatedAllocation;
    return Create(m_functions.vkAllocateMemory, m_functions.vkFreeMemory,
                  {.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                   .pNext = bDedicated ? &dedicated : nullptr,
                   .allocationSize = memory.size,
                   .memoryTypeIndex = *unType});
}

std::optional<VulkanBuffer_t> CVulkanDevice::CreateBufferWithMemory(VkDeviceSize ulSize,
                                                                    VkBufferUsageFlags unUsage,
                                                                    bool bHostVisible) const {
    const VkBufferCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO, .size = ulSize, .usage = unUsage};
    VkBuffer buffer = VK_NULL_HANDLE;
    // Vulkan does not allow buffers of size 0, so that case is turned into an error without a
    // call.
    VkResult eResult = ulSize == 0 ? VK_ERROR_INITIALIZATION_FAILED
                                   : m_functions.vkCreateBuffer(m_device, &info, nullptr, &buffer);
    if (eResult != VK_SUCCESS) {
        LogInfo("vkCreateBuffer faield with %x\n", eResult);
        return std::nullopt;
    }
    // From here on the result owns the buffer, and each early return below destroys it.
    VulkanBuffer_t result{.buffer = {buffer, {m_device, m_functions.vkDestroyBuffer}}};

    Requirements_t requirements;
    const VkBufferMemoryRequirementsInfo2 query{
        .sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2, .buffer = buffer};
    if (m_functions.vkGetBufferMemoryRequirements2)
        m_functions.vkGetBufferMemoryRequirements2(m_device, &query, &requirements.memory);
    else
        m_functions.vkGetBufferMemoryRequirements(m_device, buffer,
                                                  &requirements.memory.memoryRequirements);

    result.memory = Allocate(requirements, VK_NULL_HANDLE, buffer, bHostVisible);
    if (!result.memory) {
        LogInfo("unable to allocate vkBuffer-associated memory\n");
        return std::nullopt;
    }
    // Offset 0, because every buffer has an allocation to itself.
    eResult = m_functions.vkBindBufferMemory(m_device, buffer, result.memory.get(), 0);
    if (eResult != VK_SUCCESS) {
        LogInfo("vkBindBufferMemory failed with %x\n", eResult);
        return std::nullopt;
    }
    return result;
}

// Only allocates; binding the memory to the image is left to the caller. The result can be smaller
// than ulMinSize when the driver insists on a dedicated allocation.
VulkanObject<VkDeviceMemory>
CVulkanDevice::AllocateImageMemory(VkImage image, VkDeviceSize ulMinSize, bool bHostVisible) const {
    Requirements_t requirements;
    VkMemoryRequirements& memory = requirements.memory.memoryRequirements;
    const VkImageMemoryRequirementsInfo2 query{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2, .image = image};
    if (m_functions.vkGetImageMemoryRequirements2)
        m_functions.vkGetImageMemoryRequirements2(m_device, &query, &requirements.memory);
    else
        m_functions.vkGetImageMemoryRequirements(m_device, image, &memory);

    // A dedicated allocation has exactly its image's size.
    if (ulMinSize > memory.size && !requirements.dedicated.requiresDedicatedAllocation) {
        // If the image needs 4 MiB and ulMinSize is 5 MiB, 5 MiB are allocated, and a mere
        // preference for a dedicated allocation is dropped, since its size could not be raised.
        memory.size = ulMinSize;
        requirements.dedicated.prefersDedicatedAllocation = VK_FALSE;
    }
    return Allocate(requirements, image, VK_NULL_HANDLE, bHostVisible);
}

// The memory must be mapped at this point. The whole range is given, which avoids rounding offsets
// and sizes to the device's atom size.
void CVulkanDevice::FlushMappedMemory(VkDeviceMemory memory) const {
    const VkMappedMemoryRange range{
        .sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, .memory = memory, .size = VK_WHOLE_SIZE};
    m_functions.vkFlushMappedMemoryRanges(m_device, 1, &range);
}

void CVulkanDevice::SetDebugName(VkObjectType eType, const void* pHandle,
                                 const char* pchName) const {
    const VkDebugUtilsObjectNameInfoEXT info{.sType =
                                                 VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT,
                                             .objectType = eType,
                                             .objectHandle = reinterpret_cast<uint64_t>(pHandle),
                                             .pObjectName = pchName};
    // Vulkan cannot name a null handle, so objects whose creation failed may be passed in.
    if (m_bDebugUtils && pHandle && pchName)
        m_functions.vkSetDebugUtilsObjectNameEXT(m_device, &info);
}

// Opens a range that EndLabel has to close on the same queue. Both skip a null command buffer, so
// a pair around a failed recording stays balanced.
void CVulkanDevice::BeginLabel(VkCommandBuffer commandBuffer, const char* pchName) const {
    const VkDebugUtilsLabelEXT label = MakeLabel(pchName);
    if (m_bDebugUtils && commandBuffer)
        m_functions.vkCmdBeginDebugUtilsLabelEXT(commandBuffer, &label);
}

void CVulkanDevice::EndLabel(VkCommandBuffer commandBuffer) const {
    if (m_bDebugUtils && commandBuffer)
        m_functions.vkCmdEndDebugUtilsLabelEXT(commandBuffer);
}

// Marks a single point and needs no EndLabel.
void CVulkanDevice::InsertLabel(VkCommandBuffer commandBuffer, const char* pchName) const {
    const VkDebugUtilsLabelEXT label = MakeLabel(pchName);
    if (m_bDebugUtils && commandBuffer)
        m_functions.vkCmdInsertDebugUtilsLabelEXT(commandBuffer, &label);
}
