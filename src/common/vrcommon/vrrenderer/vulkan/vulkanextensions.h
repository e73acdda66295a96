#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VkPhysicalDevice_T;

// The extensions that an application's Vulkan instance and device need for sharing its textures.
// Each list function replaces the content of `names` by the supported required extensions, then
// the supported optional ones, and is false when a required one is missing.

bool GetVulkanInstanceExtensionsToEnable(std::vector<std::string>& names);

/// Without a device, the required extensions unchecked.
bool GetVulkanDeviceExtensionsToEnable(VkPhysicalDevice_T* pPhysicalDevice,
                                       std::vector<std::string>& names);

/// The loader is asked once in a process.
bool IsVulkanInstanceExtensionSupported(std::string_view svName);
bool IsVulkanDeviceExtensionSupported(VkPhysicalDevice_T* pPhysicalDevice, std::string_view svName);
