#pragma once

// The OpenXR declarations that depend on a graphics API or on the operating system.

#include "outside/openxr.h"

#include <vulkan/vulkan_core.h>

#include <ctime>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_GRAPHICS_API_VULKAN
#define XR_USE_TIMESPEC
#include <openxr/openxr_platform.h>

// XR_META_vulkan_swapchain_create_info

struct XrVulkanSwapchainCreateInfoMETA {
    XrStructureType type;
    const void* next;
    VkImageCreateFlags additionalCreateFlags;
    VkImageUsageFlags additionalUsageFlags;
};

XR_STRUCTURE_TYPE_OF(XrGraphicsBindingVulkanKHR, XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR)
XR_STRUCTURE_TYPE_OF(XrGraphicsRequirementsOpenGLKHR, XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR)
XR_STRUCTURE_TYPE_OF(XrGraphicsRequirementsVulkanKHR, XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN_KHR)
XR_STRUCTURE_TYPE_OF(XrSwapchainImageOpenGLKHR, XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR)
XR_STRUCTURE_TYPE_OF(XrSwapchainImageVulkanKHR, XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR)
XR_STRUCTURE_TYPE_OF(XrVulkanDeviceCreateInfoKHR, XR_TYPE_VULKAN_DEVICE_CREATE_INFO_KHR)
XR_STRUCTURE_TYPE_OF(XrVulkanGraphicsDeviceGetInfoKHR, XR_TYPE_VULKAN_GRAPHICS_DEVICE_GET_INFO_KHR)
XR_STRUCTURE_TYPE_OF(XrVulkanInstanceCreateInfoKHR, XR_TYPE_VULKAN_INSTANCE_CREATE_INFO_KHR)
XR_STRUCTURE_TYPE_OF(XrVulkanSwapchainCreateInfoMETA, XR_TYPE_VULKAN_SWAPCHAIN_CREATE_INFO_META)
