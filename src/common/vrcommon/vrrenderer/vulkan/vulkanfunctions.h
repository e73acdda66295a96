#pragma once

#include <volk.h>

/// Opens the system's Vulkan loader, once, from any thread. False on a machine without one.
/// Afterwards vkGetInstanceProcAddr and the functions that need no instance can be called.
bool LoadVulkanLoader();

#define VR_VULKAN_INSTANCE_FUNCTIONS(X)                                                            \
    X(vkGetPhysicalDeviceFormatProperties)                                                         \
    X(vkGetPhysicalDeviceImageFormatProperties)                                                    \
    X(vkGetPhysicalDeviceMemoryProperties)                                                         \
    X(vkGetPhysicalDeviceProperties)

#define VR_VULKAN_DEBUG_UTILS_FUNCTIONS(X)                                                         \
    X(vkSetDebugUtilsObjectNameEXT)                                                                \
    X(vkCmdBeginDebugUtilsLabelEXT)                                                                \
    X(vkCmdEndDebugUtilsLabelEXT)                                                                  \
    X(vkCmdInsertDebugUtilsLabelEXT)

/// The functions of one application's device. Those of extensions that it lacks are null.
struct VulkanFunctions_t : VolkDeviceTable {
#define VR_DECLARE_FUNCTION(name) PFN_##name name;
    VR_VULKAN_INSTANCE_FUNCTIONS(VR_DECLARE_FUNCTION)
    VR_VULKAN_DEBUG_UTILS_FUNCTIONS(VR_DECLARE_FUNCTION)
#undef VR_DECLARE_FUNCTION

    /// False without a loader.
    bool Load(VkInstance instance, VkDevice device);
};
