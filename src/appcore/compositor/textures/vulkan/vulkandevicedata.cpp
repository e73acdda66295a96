#include "appcore/compositor/textures/vulkan/vulkandevicedata.h"

#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"
#include "vrcore/assert.h"
#include "vrcore/tracing.h"

namespace {

constexpr std::chrono::milliseconds k_commandTimeout{100};

bool HasVulkanInteropExtensions(const vr::VulkanDevice_t& device) {
    for (const char* pchName :
         {VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME, VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME}) {
        if (IsVulkanDeviceExtensionSupported(device.pPhysicalDevice, pchName))
            continue;
        VkPhysicalDeviceProperties properties;
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
            vkGetInstanceProcAddr(device.pInstance, "vkGetPhysicalDeviceProperties"))(
            device.pPhysicalDevice, &properties);
        LogWithLevel(LogLevel_Warning, "Missing Vulkan device extension: %s\n", pchName);
        VR_ASSERT_FAILED("Driver lacks support for KHR vulkan interop: 0x%x\n",
                         properties.vendorID);
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<CImportedImage>
CImportedImage::CreateVulkanImageForSharedTexture(const CVulkanDeviceData& device,
                                                  gpu::ITexture& texture) {
    auto pImage = std::make_shared<CImportedImage>(device, texture);
    const std::optional<gpu::ExternalMemory_t> memory = gpu::ExportMemory(texture);
    if (!memory || gpu::ImportIntoVulkan({device.GetHandles().pDevice, vkGetDeviceProcAddr},
                                         texture, pImage->m_imported) != VK_SUCCESS)
        return nullptr;
    pImage->m_eFormat = memory->image.format;
    return pImage;
}

CImportedImage::~CImportedImage() {
    m_device->vkDestroyImage(m_device.GetHandles().pDevice, m_imported.image, nullptr);
    m_device->vkFreeMemory(m_device.GetHandles().pDevice, m_imported.memory, nullptr);
}

std::unique_ptr<CVulkanDeviceData> CVulkanDeviceData::Create(const vr::VulkanDevice_t& device) {
    std::unique_ptr<CVulkanDeviceData> pData(new CVulkanDeviceData(device));
    VulkanFunctions_t& vk = pData->m_functions;
    if (!vk.Load(device.pInstance, device.pDevice) || !HasVulkanInteropExtensions(device))
        return nullptr;
    if (!vk.vkGetMemoryFdKHR) {
        LogWithLevel(LogLevel_Error,
                     "Did the application enable the required instance/device extensions?");
        return nullptr;
    }

    const VkCommandPoolCreateInfo info{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = device.unQueueFamilyIndex};
    if (vk.vkCreateCommandPool(device.pDevice, &info, nullptr, &pData->m_pool) != VK_SUCCESS)
        return nullptr;
    return pData;
}

CVulkanDeviceData::~CVulkanDeviceData() {
    for (const Commands_t& pRecord : m_records) {
        if (pRecord->bInFlight)
            WaitForCommands(*pRecord, gpu::k_infinite);
        pRecord->images.clear();
        m_functions.vkDestroyFence(m_handles.pDevice, pRecord->fence, nullptr);
    }
    if (m_pool)
        m_functions.vkDestroyCommandPool(m_handles.pDevice, m_pool, nullptr);
}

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
    return pRecord;
}

bool CVulkanDeviceData::EndCommandBuffer(CommandRecord_t& record, bool bWait) {
    const VkSubmitInfo info{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                            .commandBufferCount = 1,
                            .pCommandBuffers = &record.commands};
    record.bInFlight =
        m_functions.vkEndCommandBuffer(record.commands) == VK_SUCCESS &&
        m_functions.vkResetFences(m_handles.pDevice, 1, &record.fence) == VK_SUCCESS &&
        m_functions.vkQueueSubmit(m_handles.pQueue, 1, &info, record.fence) == VK_SUCCESS;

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
    const uint64_t ulTimeout = timeout == gpu::k_infinite ? UINT64_MAX : timeout.count();
    return m_functions.vkWaitForFences(m_handles.pDevice, 1, &record.fence, VK_TRUE, ulTimeout) !=
           VK_TIMEOUT;
}
