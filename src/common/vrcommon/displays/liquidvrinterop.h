#pragma once

#include "outside/liquidvr.h"

// Sharing between Direct3D 11 and an application's Vulkan device through the second GPU maker's
// library, for devices that cannot import memory themselves. Each helper logs its own failure and
// then leaves its out values alone.

/// Whether the installed library is 1.0.8.0 or newer, the first that shares with Vulkan.
bool LiquidVR_IsRuntimeAtLeast_1_0_8();

/// The library's view of a Direct3D 11 device, for the caller to release.
bool LiquidVR_CreateDeviceExD3D11(gpu::IDevice* pDevice, IALVRDevice** ppDevice);

/// The library's hold on an application's instance and device, both for the caller to release.
bool LiquidVR_CreateDeviceExVulkan(VkInstance instance, VkDevice device,
                                   IALVRExtensionVulkan** ppExtension,
                                   IALVRDeviceExVulkan** ppVulkanDevice);

/// A semaphore of the Direct3D 11 device and its Vulkan side, both for the caller to release.
bool LiquidVRCreateSharedSemaphore(IALVRDevice* pD3DDevice, IALVRDeviceExVulkan* pVulkanDevice,
                                   IALVRGpuSemaphore** ppSemaphore,
                                   IALVRSemaphoreVulkan** ppVulkanSemaphore);

/// What a shared texture is to be as an image of the Vulkan device.
struct LiquidVRImageParameters_t {
    VkFormat eFormat = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags unUsage = 0;
    VkImageLayout eInitialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    uint32_t unQueueFamilyIndex = 0;
    bool bNtHandle = false;
};

/// The texture of that shared handle as an image, which the device closes with CloseSharedImage.
bool LiquidVR_OpenSharedImage(IALVRDeviceExVulkan* pVulkanDevice, uint32_t unSharedHandle,
                              const LiquidVRImageParameters_t& parameters, VkImage* pImage);

/// On the device's queue: the semaphore takes the value after the work so far, or the later work
/// waits for it.
bool LiquidVR_QueueSemaphoreSignal(IALVRDeviceExVulkan* pVulkanDevice, VkQueue queue,
                                   IALVRSemaphoreVulkan* pSemaphore, uint64_t ulValue);
