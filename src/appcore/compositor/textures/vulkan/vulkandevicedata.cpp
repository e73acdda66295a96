/*
 * Opens shared textures as images of an application's device and runs command buffers on its
 * queue. Create settles the sharing path once, either import through file descriptors or the
 * LiquidVR link, and each image is opened and closed by that path. Command buffers sit in a list
 * of records, each with a fence and the images it uses: BeginCommandBuffer takes a finished record
 * or adds one, EndCommandBuffer submits it, and WaitForCommands waits for its fence. The device
 * data must outlive its images, which keep a reference to it.
 */
#include "appcore/compositor/textures/vulkan/vulkandevicedata.h"

#include "vrcommon/displays/liquidvrinterop.h"
#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"
#include "vrcore/assert.h"
#include "vrcore/tracing.h"

namespace {

constexpr std::chrono::milliseconds k_commandTimeout{100};

constexpr uint32_t k_unLiquidVRVendorId = 0x1002;

/// The first extension for sharing memory that the device lacks, or nothing.
const char* FindMissingInteropExtension(const vr::VulkanDevice_t& device) {
    // This asks what the physical device offers, not what the application enabled; Create finds
    // that out from vkGetMemoryFdKHR.
    for (const char* pchName :
         {VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME, VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME}) {
        if (!IsVulkanDeviceExtensionSupported(device.pPhysicalDevice, pchName))
            return pchName;
    }
    return nullptr;
}

uint32_t GetVendorId(const vr::VulkanDevice_t& device) {
    VkPhysicalDeviceProperties properties;
    reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(vkGetInstanceProcAddr(
        device.pInstance, "vkGetPhysicalDeviceProperties"))(device.pPhysicalDevice, &properties);
    return properties.vendorID;
}

// Also cleans up a link that was only partly built, hence the null checks. The semaphores go
// before the devices they were made with.
void ReleaseLiquidVR(CVulkanDeviceData::LiquidVRLink_t* pLink) {
    for (IALVRObject* pObject : std::initializer_list<IALVRObject*>{
             pLink->pVulkanSemaphore, pLink->pSemaphore, pLink->pVulkanDevice, pLink->pExtension,
             pLink->pD3DDevice}) {
        if (pObject)
            pObject->Release();
    }
    delete pLink;
}

} // namespace

std::shared_ptr<CImportedImage>
CImportedImage::CreateVulkanImageForSharedTexture(const CVulkanDeviceData& device,
                                                  gpu::ITexture& texture) {
    auto pImage = std::make_shared<CImportedImage>(device, texture);
    if (const CVulkanDeviceData::LiquidVRLink_t* pLink = device.GetLiquidVR()) {
        const LiquidVRImageParameters_t parameters{
            .eFormat = gpu::ToVkFormat(texture.GetDesc().eFormat),
            .unUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            .eInitialLayout = VK_IMAGE_LAYOUT_PREINITIALIZED,
            .unQueueFamilyIndex = device.GetHandles().unQueueFamilyIndex};
        if (!LiquidVR_OpenSharedImage(pLink->pVulkanDevice, texture.GetSharedHandle(), parameters,
                                      &pImage->m_imported.image)) {
            LogInfo("Failed to create Vulkan image with LiquidVR.\n");
            return nullptr;
        }
        // Set only after a successful open, so the destructor closes through the library just what
        // the library opened.
        pImage->m_bOpenedByLiquidVR = true;
        pImage->m_eFormat = parameters.eFormat;
        return pImage;
    }
    const std::optional<gpu::ExternalMemory_t> memory = gpu::ExportMemory(texture);
    if (!memory || gpu::ImportIntoVulkan({device.GetHandles().pDevice, vkGetDeviceProcAddr},
                                         texture, pImage->m_imported) != VK_SUCCESS)
        return nullptr;
    pImage->m_eFormat = memory->image.format;
    return pImage;
}

// Runs when the last shared pointer goes. Records hold one until their commands have finished, so
// the image is not destroyed while the queue still uses it.
CImportedImage::~CImportedImage() {
    if (m_bOpenedByLiquidVR) {
        m_device.GetLiquidVR()->pVulkanDevice->CloseSharedImage(m_imported.image);
        return;
    }
    m_device->vkDestroyImage(m_device.GetHandles().pDevice, m_imported.image, nullptr);
    m_device->vkFreeMemory(m_device.GetHandles().pDevice, m_imported.memory, nullptr);
}

std::unique_ptr<CVulkanDeviceData> CVulkanDeviceData::Create(const vr::VulkanDevice_t& device,
                                                             gpu::IDevice* pSharingDevice) {
    std::unique_ptr<CVulkanDeviceData> pData(new CVulkanDeviceData(device));
    VulkanFunctions_t& vk = pData->m_functions;
    if (!vk.Load(device.pInstance, device.pDevice))
        return nullptr;
    if (const char* pchMissing = FindMissingInteropExtension(device)) {
        LogWithLevel(LogLevel_Warning,
                     "Enabling LiquidVR fallback path due to missing extension: %s\n", pchMissing);
        if (!pData->LinkLiquidVR(pSharingDevice))
            return nullptr;
    } else if (!vk.vkGetMemoryFdKHR) {
        // The physical device offers the extension at this point, so a missing function means that
        // it was not enabled on the application's device.
        LogWithLevel(LogLevel_Error,
                     "Did the application enable the required instance/device extensions?");
        return nullptr;
    }

    // The flag lets vkBeginCommandBuffer reset a used command buffer; without it records could not
    // be reused. The buffers may only go to queues of the family named here.
    const VkCommandPoolCreateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = device.unQueueFamilyIndex};
    if (vk.vkCreateCommandPool(device.pDevice, &info, nullptr, &pData->m_pool) != VK_SUCCESS)
        return nullptr;
    return pData;
}

bool CVulkanDeviceData::LinkLiquidVR(gpu::IDevice* pSharingDevice) {
    if (const uint32_t unVendorId = GetVendorId(m_handles); unVendorId != k_unLiquidVRVendorId) {
        VR_ASSERT_FAILED("Driver lacks support for KHR vulkan interop: 0x%x\n", unVendorId);
        return false;
    }
    if (!LiquidVR_IsRuntimeAtLeast_1_0_8()) {
        LogInfo("LiquidVR v1.0.8.0+ required for Vulkan supported on AMD.\n");
        return false;
    }
    // Until the move into m_pLiquidVR at the end, each early return releases whatever has been
    // made so far, and the device data stays without a link.
    std::unique_ptr<LiquidVRLink_t, void (*)(LiquidVRLink_t*)> pLink(new LiquidVRLink_t,
                                                                     ReleaseLiquidVR);
    if (!pSharingDevice || !LiquidVR_CreateDeviceExD3D11(pSharingDevice, &pLink->pD3DDevice))
        return false;
    if (!LiquidVR_CreateDeviceExVulkan(m_handles.pInstance, m_handles.pDevice, &pLink->pExtension,
                                       &pLink->pVulkanDevice)) {
        LogInfo("Failed to initialize AMD LiquidVR Vulkan support.\n");
        return false;
    }
    if (!LiquidVRCreateSharedSemaphore(pLink->pD3DDevice, pLink->pVulkanDevice, &pLink->pSemaphore,
                                       &pLink->pVulkanSemaphore)) {
        LogInfo("Failed to create AMD LiquidVR D3D11/Vulkan semaphore.\n");
        return false;
    }
    m_pLiquidVR = std::move(pLink);
    return true;
}

CVulkanDeviceData::~CVulkanDeviceData() {
    // The wait has no limit, because Vulkan forbids destroying a fence or pool that pending
    // commands use. The images are cleared here while the LiquidVR link, which may have to close
    // them, still exists.
    for (const Commands_t& pRecord : m_records) {
        if (pRecord->bInFlight)
            WaitForCommands(*pRecord, gpu::k_infinite);
        pRecord->images.clear();
        m_functions.vkDestroyFence(m_handles.pDevice, pRecord->fence, nullptr);
    }
    // Null if Create gave up before making it. Destroying the pool also frees its command buffers.
    if (m_pool)
        m_functions.vkDestroyCommandPool(m_handles.pDevice, m_pool, nullptr);
}

// A record is free when only the list holds it and it is either not in flight or its fence has
// signalled. The loop does not stop at the first match, so each finished record lets go of its
// images; the last match is returned, or null if there is none.
CVulkanDeviceData::Commands_t CVulkanDeviceData::TakeFreeRecord() {
    Commands_t pFree;
    for (const Commands_t& pRecord : m_records) {
        if (pRecord.use_count() > 1 ||
            (pRecord->bInFlight &&
             m_functions.vkGetFenceStatus(m_handles.pDevice, pRecord->fence) != VK_SUCCESS))
            continue;
        pRecord->bInFlight = false;
        pRecord->images.clear();
        pFree = pRecord;
    }
    return pFree;
}

CVulkanDeviceData::Commands_t CVulkanDeviceData::AddRecord() {
    const VkDevice device = m_handles.pDevice;
    const auto pRecord = std::make_shared<CommandRecord_t>();
    // The level stays zero, which means a primary command buffer, the kind that vkQueueSubmit
    // takes.
    const VkCommandBufferAllocateInfo allocation{.sType =
                                                     VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                                 .commandPool = m_pool,
                                                 .commandBufferCount = 1};
    if (const VkResult eResult =
            m_functions.vkAllocateCommandBuffers(device, &allocation, &pRecord->commands)) {
        LogInfo("vkAllocateCommandBuffers failed with error %d.\n", eResult);
        return nullptr;
    }
    const VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (m_functions.vkCreateFence(device, &fence, nullptr, &pRecord->fence) != VK_SUCCESS) {
        LogWithLevel(LogLevel_Error,
                     "CSceneMixerSharedTextures::GetFreeFence - Failed to create fence\n");
        // The record never reaches the list, so without this its command buffer would stay
        // allocated until the pool is destroyed.
        m_functions.vkFreeCommandBuffers(device, m_pool, 1, &pRecord->commands);
        return nullptr;
    }
    return m_records.emplace_back(pRecord);
}

CVulkanDeviceData::Commands_t CVulkanDeviceData::BeginCommandBuffer() {
    Commands_t pRecord = TakeFreeRecord();
    if (!pRecord)
        pRecord = AddRecord();
    const VkCommandBufferBeginInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                        .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    if (!pRecord || m_functions.vkBeginCommandBuffer(pRecord->commands, &info) != VK_SUCCESS)
        return nullptr;
    // The caller's pointer beside the list's makes a use count of 2, so the record is not handed
    // out again before the caller lets go of it.
    return pRecord;
}

bool CVulkanDeviceData::EndCommandBuffer(CommandRecord_t& record, bool bWait) {
    const VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                            .commandBufferCount = 1,
                            .pCommandBuffers = &record.commands};
    // The chain stops at the first failure, so bInFlight is true only after a successful submit.
    // vkQueueSubmit needs an unsignalled fence, hence the reset; if the submit then fails, the
    // fence would never signal, and bInFlight being false keeps TakeFreeRecord and the destructor
    // from asking it.
    record.bInFlight =
        m_functions.vkEndCommandBuffer(record.commands) == VK_SUCCESS &&
        m_functions.vkResetFences(m_handles.pDevice, 1, &record.fence) == VK_SUCCESS &&
        m_functions.vkQueueSubmit(m_handles.pQueue, 1, &info, record.fence) == VK_SUCCESS;
    // The first submission signals 1, the second 2, and so on. If signalling fails, the result is
    // false although the commands were submitted; bInFlight stays true so that the record is not
    // reused too early.
    if (record.bInFlight && m_pLiquidVR &&
        !LiquidVR_QueueSemaphoreSignal(m_pLiquidVR->pVulkanDevice, m_handles.pQueue,
                                       m_pLiquidVR->pVulkanSemaphore, ++m_pLiquidVR->ulSubmissions))
        return false;

    // A timeout is only logged. The result stays true, since the commands were submitted and may
    // still finish.
    if (record.bInFlight && bWait) {
        constexpr char k_pchName[] = "CSceneMixerSharedTextures::EndCommandBuffer";
        VR_TRACE_SCOPE(k_pchName, "%s", "");
        if (!WaitForCommands(record, k_commandTimeout))
            LogWithLevel(LogLevel_Warning, "%s: Timed out waiting for gpu!", k_pchName);
    }
    return record.bInFlight;
}

bool CVulkanDeviceData::WaitForCommands(const CommandRecord_t& record,
                                        gpu::Timeout_t timeout) const {
    // vkWaitForFences counts in nanoseconds, and UINT64_MAX is in practice no limit. Only
    // VK_TIMEOUT gives false, so an error ends the wait too.
    const uint64_t ulTimeout = timeout == gpu::k_infinite ? UINT64_MAX : timeout.count();
    return m_functions.vkWaitForFences(m_handles.pDevice, 1, &record.fence, VK_TRUE, ulTimeout) !=
           VK_TIMEOUT;
}
