/*
 * Answers which Vulkan extensions an application's instance and device should turn on, and whether
 * a single one is supported. Both kinds of query run through Enumerate, which asks for a count and
 * then for the list; Contains and Select match names against the result. The instance list is kept
 * for the process, while the device list is read anew for each question because it depends on the
 * physical device. A failed enumeration looks like an empty list, so the required extensions then
 * count as missing.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"

#include "os/library.h"
#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <span>

namespace {

using Names = std::span<const char* const>;
using Extensions = std::vector<VkExtensionProperties>;

constexpr const char* k_requiredInstanceExtensions[] = {
    "VK_KHR_external_memory_capabilities",
    "VK_KHR_get_physical_device_properties2",
    "VK_KHR_external_fence_capabilities",
    "VK_KHR_external_semaphore_capabilities",
    "VK_KHR_surface",
    "VK_KHR_xcb_surface",
};
constexpr const char* k_optionalInstanceExtensions[] = {"VK_NV_external_memory_capabilities"};

constexpr const char* k_requiredDeviceExtensions[] = {
    "VK_KHR_external_memory",      "VK_KHR_external_semaphore",       "VK_KHR_timeline_semaphore",
    "VK_KHR_dedicated_allocation", "VK_KHR_get_memory_requirements2", "VK_KHR_external_memory_fd",
};
constexpr const char* k_optionalDeviceExtensions[] = {"VK_EXT_debug_utils"};

/// pchCaller and pchKind go into the messages. Empty on failure.
template <class TEnumerate>
Extensions Enumerate(const char* pchCaller, const char* pchKind, TEnumerate enumerate) {
    uint32_t unCount = 0;
    if (enumerate(&unCount, nullptr) != VK_SUCCESS) {
        VR_ASSERT_FAILED("%s - failed to get extension count\n", pchCaller);
        return {};
    }
    if (unCount == 0) {
        LogWithLevel(LogLevel_Warning, "%s - no %s extensions supported\n", pchCaller, pchKind);
        return {};
    }
    // The second call may write fewer entries than the first one counted, so the list is cut to
    // the new count below. If there are more by then, Vulkan answers VK_INCOMPLETE, which counts
    // as a failure here.
    Extensions extensions(unCount);
    if (enumerate(&unCount, extensions.data()) != VK_SUCCESS) {
        VR_ASSERT_FAILED("%s - failed to enumerate extensions\n", pchCaller);
        return {};
    }
    extensions.resize(unCount);
    return extensions;
}

const Extensions& GetInstanceExtensions() {
    // Initialised once, even with several threads calling. A failed first query is kept as well:
    // the list then stays empty for the rest of the process.
    static const Extensions s_extensions = Enumerate(
        "GetInstanceExtensionProperties", "instance", [](uint32_t* punCount, auto pProperties) {
            // volk's function pointer is null until the loader is open, so the load has to come
            // first.
            return LoadVulkanLoader()
                       ? vkEnumerateInstanceExtensionProperties(nullptr, punCount, pProperties)
                       : VK_ERROR_INITIALIZATION_FAILED;
        });
    return s_extensions;
}

Extensions GetDeviceExtensions(VkPhysicalDevice physicalDevice) {
    // The device's instance is not known here, but the loader's export serves every instance.
    const std::optional<os::CLibrary> loader = os::CLibrary::Load("libvulkan.so.1");
    // Stays null without the library, and Enumerate then reports a failure. `loader` has to live
    // until the call below is over, since closing the library could unmap the function.
    PFN_vkEnumerateDeviceExtensionProperties pfnEnumerate = nullptr;
    if (loader)
        loader->Bind("vkEnumerateDeviceExtensionProperties", pfnEnumerate);

    return Enumerate(
        "GetDeviceExtensionProperties", "device", [&](uint32_t* punCount, auto pProperties) {
            return pfnEnumerate ? pfnEnumerate(physicalDevice, nullptr, punCount, pProperties)
                                : VK_ERROR_INITIALIZATION_FAILED;
        });
}

bool Contains(const Extensions& extensions, std::string_view svName) {
    return std::ranges::any_of(extensions, [&](const VkExtensionProperties& extension) {
        return svName == extension.extensionName;
    });
}

bool Select(const char* pchKind, const Extensions& supported, Names required, Names optional,
            std::vector<std::string>& names) {
    names.clear();
    // A missing name does not end the loop, so each gap is reported and the supported rest is
    // still listed.
    for (const char* pchName : required) {
        if (Contains(supported, pchName))
            names.push_back(pchName);
        else
            VR_ASSERT_FAILED("Required vulkan %s extension is unavailable: %s", pchKind, pchName);
    }
    // Taken before the optional names are added, as they could hide a gap: with 5 of the 6
    // required instance extensions and the optional one, the list ends with 6 names but is still
    // incomplete.
    const bool bComplete = names.size() == required.size();

    for (const char* pchName : optional) {
        if (Contains(supported, pchName))
            names.push_back(pchName);
        else
            LogWithLevel(LogLevel_Warning, "Optional vulkan %s extension is unavailable: %s\n",
                         pchKind, pchName);
    }
    return bComplete;
}

} // namespace

bool GetVulkanInstanceExtensionsToEnable(std::vector<std::string>& names) {
    return Select("instance", GetInstanceExtensions(), k_requiredInstanceExtensions,
                  k_optionalInstanceExtensions, names);
}

bool GetVulkanDeviceExtensionsToEnable(VkPhysicalDevice_T* pPhysicalDevice,
                                       std::vector<std::string>& names) {
    if (!pPhysicalDevice) {
        names.assign(std::begin(k_requiredDeviceExtensions), std::end(k_requiredDeviceExtensions));
        return true;
    }
    return Select("device", GetDeviceExtensions(pPhysicalDevice), k_requiredDeviceExtensions,
                  k_optionalDeviceExtensions, names);
}

bool IsVulkanInstanceExtensionSupported(std::string_view svName) {
    return Contains(GetInstanceExtensions(), svName);
}

bool IsVulkanDeviceExtensionSupported(VkPhysicalDevice_T* pPhysicalDevice,
                                      std::string_view svName) {
    // A null device supports nothing, and is answered without asking the loader.
    return pPhysicalDevice && Contains(GetDeviceExtensions(pPhysicalDevice), svName);
}
