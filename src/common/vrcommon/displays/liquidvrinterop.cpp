#include "vrcommon/displays/liquidvrinterop.h"

#include "vrcommon/displays/liquidvrdll.h"
#include "vrcore/log.h"

namespace {

IALVRFactory* LoadFactory() {
    LiquidVR::LiquidVRDll& dll = LiquidVR::LiquidVRDll::Get();
    return dll.Load() ? dll.GetFactory() : nullptr;
}

} // namespace

bool LiquidVR_IsRuntimeAtLeast_1_0_8() {
    LiquidVR::LiquidVRDll& dll = LiquidVR::LiquidVRDll::Get();
    // The version is read even where the library then refuses to start.
    dll.Load();
    return dll.GetFileVersion() >= LiquidVR::MakeVersion(1, 0, 8, 0);
}

bool LiquidVR_CreateDeviceExD3D11(gpu::IDevice* pDevice, IALVRDevice** ppDevice) {
    IALVRFactory* pFactory = LoadFactory();
    IALVRDevice* pMade = nullptr;
    if (!pFactory || !ppDevice)
        return false;
    if (const ALVR_RESULT nResult = pFactory->CreateALVRDeviceExD3D11(pDevice, &pMade)) {
        LogInfo("Error: LiquidVR CreateALVRDeviceExD3D11 failed (%d)\n", nResult);
        return false;
    }
    *ppDevice = pMade;
    return true;
}

bool LiquidVR_CreateDeviceExVulkan(VkInstance instance, VkDevice device,
                                   IALVRExtensionVulkan** ppExtension,
                                   IALVRDeviceExVulkan** ppVulkanDevice) {
    IALVRFactory* pFactory = LoadFactory();
    if (!pFactory || !ppExtension || !ppVulkanDevice)
        return false;
    IALVRExtensionVulkan* pExtension = nullptr;
    if (const ALVR_RESULT nResult = pFactory->CreateALVRExtensionVulkan(instance, &pExtension)) {
        LogInfo("Error: LiquidVR CreateALVRExtensionVulkan failed (%d)\n", nResult);
        return false;
    }
    IALVRDeviceExVulkan* pVulkanDevice = nullptr;
    if (const ALVR_RESULT nResult = pExtension->CreateALVRDeviceExVulkan(device, &pVulkanDevice)) {
        LogInfo("Error: LiquidVR CreateALVRDeviceExVulkan failed (%d)\n", nResult);
        pExtension->Release();
        return false;
    }
    *ppExtension = pExtension;
    *ppVulkanDevice = pVulkanDevice;
    return true;
}

bool LiquidVRCreateSharedSemaphore(IALVRDevice* pD3DDevice, IALVRDeviceExVulkan* pVulkanDevice,
                                   IALVRGpuSemaphore** ppSemaphore,
                                   IALVRSemaphoreVulkan** ppVulkanSemaphore) {
    if (!pD3DDevice || !pVulkanDevice || !ppSemaphore || !ppVulkanSemaphore)
        return false;
    IALVRGpuSemaphore* pSemaphore = nullptr;
    if (const ALVR_RESULT nResult = pD3DDevice->CreateGpuSemaphore(&pSemaphore)) {
        LogInfo("Error: LiquidVR CreateGpuSemaphore failed (%d)\n", nResult);
        return false;
    }
    IALVRSemaphoreVulkan* pVulkanSemaphore = nullptr;
    if (const ALVR_RESULT nResult =
            pVulkanDevice->OpenLVRSemaphore(pSemaphore, &pVulkanSemaphore)) {
        LogInfo("Error: LiquidVR Vulkan OpenLVRSemaphore failed (%d)\n", nResult);
        pSemaphore->Release();
        return false;
    }
    *ppSemaphore = pSemaphore;
    *ppVulkanSemaphore = pVulkanSemaphore;
    return true;
}

bool LiquidVR_OpenSharedImage(IALVRDeviceExVulkan* pVulkanDevice, uint32_t unSharedHandle,
                              const LiquidVRImageParameters_t& parameters, VkImage* pImage) {
    if (!pVulkanDevice || !pImage)
        return false;
    const ALVRVulkanOpenImageDesc_t desc{.unSharedHandle = unSharedHandle,
                                         .bNtHandle = parameters.bNtHandle,
                                         .eFormat = parameters.eFormat,
                                         .unUsage = parameters.unUsage,
                                         .eInitialLayout = parameters.eInitialLayout,
                                         .unQueueFamilyIndex = parameters.unQueueFamilyIndex,
                                         .unImageCount = 1};
    VkImage image = VK_NULL_HANDLE;
    if (const ALVR_RESULT nResult = pVulkanDevice->OpenSharedImage(&desc, &image)) {
        LogInfo("Error: LiquidVR OpenSharedImage failed (%d)\n", nResult);
        return false;
    }
    *pImage = image;
    return true;
}

bool LiquidVR_QueueSemaphoreSignal(IALVRDeviceExVulkan* pVulkanDevice, VkQueue queue,
                                   IALVRSemaphoreVulkan* pSemaphore, uint64_t ulValue) {
    if (!pVulkanDevice)
        return false;
    if (const ALVR_RESULT nResult =
            pVulkanDevice->QueueSemaphoreSignal(queue, pSemaphore, ulValue)) {
        LogInfo("Error: LiquidVR Vulkan QueueSeamaphoreSignal failed (%d)\n", nResult);
        return false;
    }
    return true;
}

bool LiquidVR_QueueSemaphoreWait(IALVRDeviceExVulkan* pVulkanDevice, VkQueue queue,
                                 IALVRSemaphoreVulkan* pSemaphore, uint64_t ulValue) {
    if (!pVulkanDevice)
        return false;
    if (const ALVR_RESULT nResult = pVulkanDevice->QueueSemaphoreWait(queue, pSemaphore, ulValue)) {
        LogInfo("Error: LiquidVR Vulkan QueueSeamaphoreWait failed (%d)\n", nResult);
        return false;
    }
    return true;
}
