/*
 * Lets an application's Vulkan device use textures and semaphores of the Direct3D 11 side. A
 * shared handle is opened on a device of the library's own and its memory imported as a Vulkan
 * image, which stays in a map until it is closed or the device object goes. Semaphores are worked
 * from the CPU: a signal first waits for the queue's earlier work, and a wait blocks the calling
 * thread. LoadVulkan has to succeed before devices are made, since the functions are loaded
 * through volk.
 */
#include "amdlvr64/vulkaninterop.h"

#include "gpu/interop.h"

namespace {

// Two seconds, the limit for both the fence wait in FinishQueue and the wait for a semaphore's
// value.
constexpr uint64_t k_ulQueueTimeoutNs = 2'000'000'000;

/// The library's own device, through which shared handles are opened.
gpu::IDevice* GetOwnDevice() {
    // Made once, at first use; a failure is kept as null and not tried again. Detaching gives up
    // the counted reference, so the device is not released when the process ends.
    static gpu::IDevice* s_pDevice = gpu::CreateDevice().Detach();
    return s_pDevice;
}

/// The semaphore of a signal or a wait on a queue, or the result that refuses the call.
ALVR_RESULT FindQueueSemaphore(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore, uint32_t unCall,
                               CSemaphoreVulkan** ppFound) {
    *ppFound = dynamic_cast<CSemaphoreVulkan*>(pSemaphore);
    if (!queue || !*ppFound)
        return ALVR_INVALID_ARGUMENT;
    // The caller's arguments are judged before a failure asked for is reported.
    return IsFailing(unCall) ? ALVR_FAIL : ALVR_OK;
}

} // namespace

bool CExtensionVulkan::LoadVulkan() {
    static const bool s_bLoaded = volkInitialize() == VK_SUCCESS;
    return s_bLoaded;
}

ALVR_RESULT CExtensionVulkan::CreateALVRDeviceExVulkan(VkDevice device,
                                                       IALVRDeviceExVulkan** ppDevice) {
    if (!device || !ppDevice)
        return ALVR_INVALID_ARGUMENT;
    if (IsFailing(VendorVulkanCall_CreateDevice))
        return ALVR_FAIL;
    // Each application has one instance; its device functions come through it.
    volkLoadInstanceOnly(m_instance);
    *ppDevice = new CDeviceExVulkan(device);
    return ALVR_OK;
}

CDeviceExVulkan::CDeviceExVulkan(VkDevice device) : m_device(device) {
    // The table holds this device's own functions, so several devices can be in use side by side.
    volkLoadDeviceTable(&m_vk, device);
}

CDeviceExVulkan::~CDeviceExVulkan() {
    // Images that the application did not close go here, each before the memory bound to it.
    for (const auto& [image, open] : m_images) {
        m_vk.vkDestroyImage(m_device, image, nullptr);
        m_vk.vkFreeMemory(m_device, open.memory, nullptr);
    }
}

ALVR_RESULT CDeviceExVulkan::OpenLVRSemaphore(IALVRGpuSemaphore* pSemaphore,
                                              IALVRSemaphoreVulkan** ppSemaphore) {
    auto* pGpuSemaphore = dynamic_cast<CGpuSemaphore*>(pSemaphore);
    if (!pGpuSemaphore || !ppSemaphore)
        return ALVR_INVALID_ARGUMENT;
    if (IsFailing(VendorVulkanCall_OpenSemaphore))
        return ALVR_FAIL;
    *ppSemaphore = new CSemaphoreVulkan(*pGpuSemaphore);
    return ALVR_OK;
}

ALVR_RESULT CDeviceExVulkan::OpenSharedImage(const ALVRVulkanOpenImageDesc_t* pDesc,
                                             VkImage* pImage) {
    if (!pDesc || !pImage || pDesc->unImageCount != 1)
        return ALVR_INVALID_ARGUMENT;
    if (IsFailing(VendorVulkanCall_OpenSharedImage) || !GetOwnDevice())
        return ALVR_FAIL;
    gpu::CRef<gpu::ITexture> pTexture = GetOwnDevice()->OpenSharedTexture(pDesc->unSharedHandle);
    if (!pTexture)
        return ALVR_INVALID_ARGUMENT;
    gpu::Imported_t imported;
    if (gpu::ImportIntoVulkan({m_device, vkGetDeviceProcAddr}, *pTexture, imported) != VK_SUCCESS)
        return ALVR_FAIL;
    const std::scoped_lock lock(m_mutex);
    // The map takes over the texture, which keeps it open until CloseSharedImage or the
    // destructor.
    m_images.emplace(imported.image, OpenImage_t{std::move(pTexture), imported.memory});
    *pImage = imported.image;
    return ALVR_OK;
}

ALVR_RESULT CDeviceExVulkan::CloseSharedImage(VkImage image) {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_images.find(image);
    if (it == m_images.end())
        return ALVR_INVALID_ARGUMENT;
    // Only images opened here are accepted. The entry is erased last, since it supplies the memory
    // to free and holds the texture.
    m_vk.vkDestroyImage(m_device, image, nullptr);
    m_vk.vkFreeMemory(m_device, it->second.memory, nullptr);
    m_images.erase(it);
    return ALVR_OK;
}

ALVR_RESULT CDeviceExVulkan::FinishQueue(VkQueue queue) const {
    const VkFenceCreateInfo info{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    if (m_vk.vkCreateFence(m_device, &info, nullptr, &fence) != VK_SUCCESS)
        return ALVR_FAIL;
    // A submission without batches still signals its fence, once all work submitted to the queue
    // before it has finished.
    VkResult eResult = m_vk.vkQueueSubmit(queue, 0, nullptr, fence);
    if (eResult == VK_SUCCESS)
        eResult = m_vk.vkWaitForFences(m_device, 1, &fence, VK_TRUE, k_ulQueueTimeoutNs);
    m_vk.vkDestroyFence(m_device, fence, nullptr);
    return eResult == VK_SUCCESS ? ALVR_OK : eResult == VK_TIMEOUT ? ALVR_TIMEOUT : ALVR_FAIL;
}

ALVR_RESULT CDeviceExVulkan::QueueSemaphoreSignal(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                                  uint64_t ulValue) {
    CSemaphoreVulkan* pVulkanSemaphore = nullptr;
    if (const ALVR_RESULT nResult =
            FindQueueSemaphore(queue, pSemaphore, VendorVulkanCall_QueueSignal, &pVulkanSemaphore))
        return nResult;
    // ALVR_OK is zero, so this leaves on a failure or timeout with the value unset. Setting it
    // before the queue is done would let the other side use images still being written.
    if (const ALVR_RESULT nResult = FinishQueue(queue))
        return nResult;
    pVulkanSemaphore->GetFence().SetValue(ulValue);
    return ALVR_OK;
}

ALVR_RESULT CDeviceExVulkan::QueueSemaphoreWait(VkQueue queue, IALVRSemaphoreVulkan* pSemaphore,
                                                uint64_t ulValue) {
    CSemaphoreVulkan* pVulkanSemaphore = nullptr;
    if (const ALVR_RESULT nResult =
            FindQueueSemaphore(queue, pSemaphore, VendorVulkanCall_QueueWait, &pVulkanSemaphore))
        return nResult;
    // Nothing is submitted until the value is there, so the queue's later work waits for it.
    return pVulkanSemaphore->GetFence().WaitForValue(ulValue,
                                                     std::chrono::nanoseconds(k_ulQueueTimeoutNs))
               ? ALVR_OK
               : ALVR_TIMEOUT;
}
