#pragma once

#include "gpu/device.h"

#include <memory>
#include <volk.h>

namespace gpu {

/// A physical device that has all this layer needs.
struct Adapter_t {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    AdapterDesc_t desc;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceMemoryProperties memory{};
    uint32_t unQueueFamily = 0;
    bool bTimestamps = false;
    bool bSwapChains = false;
    bool bGlobalPriority = false;
};

inline constexpr const char* k_requiredDeviceExtensions[] = {
    VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME,
    VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME,
    VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
};

/// The Vulkan instance that all devices of the process share. While it lives, volk's global
/// instance functions are its own.
class CInstance {
public:
    /// Null, and a log line, where Vulkan is missing. The process keeps the instance, and makes a
    /// new one when LUMETRA_VKVALIDATION has changed.
    static std::shared_ptr<CInstance> Acquire();
    ~CInstance();

    VkInstance Get() const { return m_instance; }
    bool HasDebugUtils() const { return m_bDebugUtils; }

    /// The best one first.
    std::vector<Adapter_t> ListAdapters() const;

    /// Says whether the validation layer checks a device's calls, where it was asked for. A
    /// device's log line reaches its process's log, which the instance's, made earlier, may not.
    void LogValidation(const char* pchDevice) const;

private:
    CInstance() = default;
    EResult Init();

    VkInstance m_instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT m_messenger = VK_NULL_HANDLE;
    bool m_bDebugUtils = false;
    bool m_bSurfaces = false;
    bool m_bValidationAskedFor = false;
};

/// Runs one of Vulkan's "count, then fill" calls.
template <typename T, typename Function, typename... Arguments>
std::vector<T> Enumerate(Function pfnEnumerate, Arguments... arguments) {
    uint32_t unCount = 0;
    pfnEnumerate(arguments..., &unCount, nullptr);
    std::vector<T> items(unCount);
    pfnEnumerate(arguments..., &unCount, items.data());
    items.resize(unCount);
    return items;
}

} // namespace gpu
