/*
 * Lists the Vulkan extensions to enable and keeps the device data for each application device and
 * queue. Both first need the loader and the client's own instance, which LoadVulkanLibrary sets up
 * on first use.
 */
#include "appcore/compositor/textures/vulkan/vulkaninterop.h"

#include "vrcommon/vrrenderer/vulkan/vulkanextensions.h"
#include "vrcore/assert.h"
#include "vrcore/strings.h"

namespace {

using Names = std::vector<std::string>;

// Returns the size of the whole list with its terminator, even without a buffer, so a caller can
// ask first and allocate then: "A" and "B" become "A B", which gives 4. 0 means failure.
template <class TList>
uint32_t WriteExtensions(const char* pchCaller, bool bLoaded, TList list, char* pchValue,
                         uint32_t unBufferSize) {
    if (!bLoaded) {
        LogInfo("%s - failed to initialize Vulkan.\n", pchCaller);
        return 0;
    }
    Names names;
    list(names);
    if (names.empty()) {
        VR_ASSERT_FAILED("%s - no extensions?", pchCaller);
        return 0;
    }
    const std::string sNames = JoinStrings(names, " ");
    if (pchValue && unBufferSize)
        SafeStrCopy({pchValue, unBufferSize}, sNames);
    return sNames.size() + 1;
}

} // namespace

bool CVulkanInterop::LoadVulkanLibrary() {
    // A failure is not remembered: m_pInstance stays null and the next call tries again.
    if (m_pInstance)
        return true;
    if (!LoadVulkanLoader()) {
        LogWithLevel(LogLevel_Error, "Failed to load libvulkan\n");
        return false;
    }
    Names names;
    GetVulkanInstanceExtensionsToEnable(names);
    m_pInstance = CInteropInstance::CreateInteropVulkanInstance(std::move(names));
    return m_pInstance != nullptr;
}

uint32_t CVulkanInterop::GetInstanceExtensions(char* pchValue, uint32_t unBufferSize) {
    return WriteExtensions("GetVulkanInstanceExtensionsRequired", LoadVulkanLibrary(),
                           GetVulkanInstanceExtensionsToEnable, pchValue, unBufferSize);
}

uint32_t CVulkanInterop::GetDeviceExtensions(VkPhysicalDevice physicalDevice, char* pchValue,
                                             uint32_t unBufferSize) {
    return WriteExtensions(
        "GetVulkanDeviceExtensionsRequired", LoadVulkanLibrary(),
        [&](Names& names) { GetVulkanDeviceExtensionsToEnable(physicalDevice, names); }, pchValue,
        unBufferSize);
}

CVulkanDeviceData* CVulkanInterop::GetVulkanDeviceData(const vr::VulkanDevice_t& device,
                                                       gpu::IDevice* pSharingDevice) {
    // Device and queue alone identify an entry; the other handles matter only when it is created.
    for (const auto& pData : m_devices) {
        if (pData->GetHandles().pDevice == device.pDevice &&
            pData->GetHandles().pQueue == device.pQueue)
            return pData.get();
    }
    if (!device.pInstance || !device.pPhysicalDevice || !device.pDevice || !device.pQueue ||
        !LoadVulkanLibrary())
        return nullptr;
    std::unique_ptr<CVulkanDeviceData> pData = CVulkanDeviceData::Create(device, pSharingDevice);
    // The list holds pointers, so the address returned stays valid when the list grows. A failure
    // is not stored.
    return pData ? m_devices.emplace_back(std::move(pData)).get() : nullptr;
}
