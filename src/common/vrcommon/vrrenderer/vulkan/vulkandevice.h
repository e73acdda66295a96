#pragma once

#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"
#include "vrcommon/vrrenderer/vulkan/vulkanhelpers.h"

#include <memory>
#include <optional>
#include <utility>

template <class THandle>
struct VulkanDeleter_t {
    VkDevice device = VK_NULL_HANDLE;
    void (*pfnDestroy)(VkDevice, THandle, const VkAllocationCallbacks*) = nullptr;

    void operator()(THandle handle) const { pfnDestroy(device, handle, nullptr); }
};

/// Owns one object of a device. While the GPU may use it, let it go through
/// CVulkanQueues::DeferDestroy.
template <class THandle>
using VulkanObject = std::unique_ptr<std::remove_pointer_t<THandle>, VulkanDeleter_t<THandle>>;

struct VulkanBuffer_t {
    VulkanObject<VkDeviceMemory> memory;
    VulkanObject<VkBuffer> buffer;
};

/// An application's device, borrowed: its functions, its memory types and its debug names.
class CVulkanDevice {
public:
    /// False without a Vulkan loader.
    bool Init(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device);

    VkDevice Get() const { return m_device; }
    VkPhysicalDevice GetPhysicalDevice() const { return m_physicalDevice; }
    const VulkanFunctions_t* operator->() const { return &m_functions; }

    /// Calls a vkCreate function. Null, and reported as CheckVkResult does, on failure.
    template <class TInfo, class THandle>
    VulkanObject<THandle>
    Create(VkResult (*pfnCreate)(VkDevice, const TInfo*, const VkAllocationCallbacks*, THandle*),
           void (*pfnDestroy)(VkDevice, THandle, const VkAllocationCallbacks*),
           const std::type_identity_t<TInfo>& info,
           std::source_location location = std::source_location::current()) const {
        THandle handle = VK_NULL_HANDLE;
        if (!CheckVkResult(pfnCreate(m_device, &info, nullptr, &handle), location))
            return nullptr;
        return {handle, {m_device, pfnDestroy}};
    }

    /// In device-local memory unless it has to be host-visible. Logs a failure.
    std::optional<VulkanBuffer_t> CreateBufferWithMemory(VkDeviceSize ulSize,
                                                         VkBufferUsageFlags unUsage,
                                                         bool bHostVisible) const;

    /// Of at least ulMinSize bytes, and not yet bound.
    VulkanObject<VkDeviceMemory> AllocateImageMemory(VkImage image, VkDeviceSize ulMinSize,
                                                     bool bHostVisible) const;

    void FlushMappedMemory(VkDeviceMemory memory) const;

    // These do nothing on a device without debug utils, and labels nothing without a buffer.
    void SetDebugName(VkObjectType eType, const void* pHandle, const char* pchName) const;
    void BeginLabel(VkCommandBuffer commandBuffer, const char* pchName) const;
    void EndLabel(VkCommandBuffer commandBuffer) const;
    void InsertLabel(VkCommandBuffer commandBuffer, const char* pchName) const;

private:
    struct Requirements_t;

    /// The core's or the extension's, in the core's places of the table.
    void TakeMemoryRequirementFunctions();
    std::optional<uint32_t> ChooseMemoryType(uint32_t unAllowedTypes, bool bDeviceLocalFirst,
                                             bool bHostVisible) const;
    VulkanObject<VkDeviceMemory> Allocate(const Requirements_t& requirements, VkImage image,
                                          VkBuffer buffer, bool bHostVisible) const;

    VkPhysicalDevice m_physicalDevice = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
    VulkanFunctions_t m_functions{};
    VkPhysicalDeviceMemoryProperties m_memoryProperties{};
    bool m_bDebugUtils = false;
};
