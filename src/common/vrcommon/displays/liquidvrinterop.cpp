#include "vrcommon/displays/liquidvrinterop.h"

#include "vrcommon/displays/liquidvrdll.h"
#include "vrcore/log.h"

namespace {

/// True for ALVR_OK; otherwise logs the call's own failure line, which takes the result.
bool Succeeded(ALVR_RESULT nResult, const char* pchFailure) {
    if (nResult == ALVR_OK)
        return true;
    LogInfo(pchFailure, nResult);
    return false;
}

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
    if (!Succeeded(pFactory->CreateALVRDeviceExD3D11(pDevice, &pMade),
                   "Error: LiquidVR CreateALVRDeviceExD3D11 failed (%d)\n"))
        return false;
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
    if (!Succeeded(pFactory->CreateALVRExtensionVulkan(instance, &pExtension),
                   "Error: LiquidVR CreateALVRExtensionVulkan failed (%d)\n"))
        return false;
    IALVRDeviceExVulkan* pVulkanDevice = nullptr;
    if (!Succeeded(pExtension->CreateALVRDeviceExVulkan(device, &pVulkanDevice),
                   "Error: LiquidVR CreateALVRDeviceExVulkan failed (%d)\n")) {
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
    if (!Succeeded(pD3DDevice->CreateGpuSemaphore(&pSemaphore),
                   "Error: LiquidVR CreateGpuSemaphore failed (%d)\n"))
        return false;
    IALVRSemaphoreVulkan* pVulkanSemaphore = nullptr;
    if (!Succeeded(pVulkanDevice->OpenLVRSemaphore(pSemaphore, &pVulkanSemaphore),
                   "Error: LiquidVR Vulkan OpenLVRSemaphore failed (%d)\n")) {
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
    if (!Succeeded(pVulkanDevice->OpenSharedImage(&desc, &image),
                   "Error: LiquidVR OpenSharedImage failed (%d)\n"))
        return false;
    *pImage = image;
    return true;
}

bool LiquidVR_QueueSemaphoreSignal(IALVRDeviceExVulkan* pVulkanDevice, VkQueue queue,
                                   IALVRSemaphoreVulkan* pSemaphore, uint64_t ulValue) {
    return pVulkanDevice &&
           Succeeded(pVulkanDevice->QueueSemaphoreSignal(queue, pSemaphore, ulValue),
                     "Error: LiquidVR Vulkan QueueSeamaphoreSignal failed (%d)\n");
}
