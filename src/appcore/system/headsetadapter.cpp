/*
 * Works out which graphics adapter drives the headset, and whether its display is part of the
 * desktop. The adapter's LUID is taken from the tracking state, then from the compositor's, and
 * only when both lack it is it searched for by the vendor id in the display's EDID. That search
 * can block for seconds, so callers start it only when they need its result. Vulkan callers get
 * the physical device that matches the LUID, others the LUID itself, and 0 stands for no answer.
 */
#include "appcore/system/headsetadapter.h"

#include "gpu/device.h"
#include "os/system.h"
#include "vrcommon/displays/rtpanelloader.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

#include <algorithm>

using namespace vr;

namespace {

/// The start of a display's EDID.
struct EdidHeader_t {
    // The signature is not checked; it is here to put the vendor id at its offset of 8 bytes.
    std::array<uint8_t, 8> signature;
    uint16_t usVendorId;
};

/// The kernel names a connector after its card, as in "card0-DP-1".
uint64_t FindLuidOfConnector(const std::string& sConnector) {
    // "card0-DP-1" is cut at the first hyphen, which gives "/sys/class/drm/card0/device/". The
    // vendor and device ids found there link the kernel's card to an entry of the adapter list.
    const std::string sDevice =
        "/sys/class/drm/" + sConnector.substr(0, sConnector.find('-')) + "/device/";
    const uint64_t ulVendorId = StringToUint64(os::ReadSystemAttribute(sDevice + "vendor"));
    const uint64_t ulDeviceId = StringToUint64(os::ReadSystemAttribute(sDevice + "device"));
    for (const gpu::AdapterDesc_t& adapter : gpu::EnumerateAdapters()) {
        if (adapter.unVendorId == ulVendorId && adapter.unDeviceId == ulDeviceId)
            return adapter.ulLuid;
    }
    return 0;
}

uint64_t FindLuidForEdidVendor(int32_t nEdidVendorId) {
    const std::string sFolder = os::GetSystemPath("/sys/class/drm/");
    for (CDirIterator connector(sFolder, "card*-*"); connector.Next();) {
        const std::vector<uint8_t> edid = ReadFileBytes(sFolder + connector.GetName() + "/edid");
        EdidHeader_t header;
        // A connector with no display attached has an empty EDID, and fewer than 10 bytes do not
        // reach the end of the vendor id.
        if (edid.size() < sizeof(header))
            continue;
        std::memcpy(&header, edid.data(), sizeof(header));
        // The two bytes are compared as they lie in the EDID, without swapping, so the property
        // must hold them in the same order. The first match ends the search, even if no adapter is
        // then found for its card.
        if (header.usVendorId == nEdidVendorId)
            return FindLuidOfConnector(connector.GetName());
    }
    return 0;
}

// The result is a position in the list that EnumerateAdapters returns. 0 means either the first
// adapter or none found, and only the log tells them apart.
int32_t GetDXGIAdapterIndexForLuid(uint64_t ulLuid) {
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    const auto found = std::ranges::find(adapters, ulLuid, &gpu::AdapterDesc_t::ulLuid);
    if (found != adapters.end())
        return static_cast<int32_t>(found - adapters.begin());
    LogInfo("DXGI adapter not found, defaulting to index 0.\n");
    return 0;
}

template <class Function>
Function GetInstanceFunction(VkInstance instance, const char* pchName) {
    return reinterpret_cast<Function>(vkGetInstanceProcAddr(instance, pchName));
}

std::optional<std::vector<VkPhysicalDevice>> ListPhysicalDevices(VkInstance instance) {
    const auto pfnEnumerate =
        GetInstanceFunction<PFN_vkEnumeratePhysicalDevices>(instance, "vkEnumeratePhysicalDevices");
    uint32_t unCount = 0;
    // The first call only asks for the number, so that the vector has room for the second.
    VkResult eResult = pfnEnumerate(instance, &unCount, nullptr);
    std::vector<VkPhysicalDevice> devices(unCount);
    if (eResult == VK_SUCCESS)
        eResult = pfnEnumerate(instance, &unCount, devices.data());
    // Errors are negative in Vulkan. VK_INCOMPLETE is positive and passes, so a list that grew
    // between the two calls still yields the devices that fitted.
    if (eResult < VK_SUCCESS) {
        LogInfo("IVRSystem::GetOutputDevice: vkEnumeratePhysicalDevices failed with error %d\n",
                eResult);
        return std::nullopt;
    }
    // The second call may have written fewer devices than the first one announced.
    devices.resize(unCount);
    return devices;
}

VkPhysicalDevice FindPhysicalDevice(VkInstance instance, uint64_t ulLuid) {
    if (!instance) {
        LogInfo("IVRSystem::GetOutputDevice: VkInstance_T *pInstance parameter is nullptr.  "
                "VkInstance must be specified for TextureType_Vulkan!\n");
        return nullptr;
    }
    // Must come before the first GetInstanceFunction, which calls through a pointer that the
    // loader provides.
    if (!LoadVulkanLoader()) {
        LogInfo("IVRSystem::GetOutputDevice: failed to initialize Vulkan function pointers.\n");
        return nullptr;
    }

    // From Vulkan 1.1 on an application need not enable the extension.
    using GetProperties_t = PFN_vkGetPhysicalDeviceProperties2;
    auto pfnGetProperties =
        GetInstanceFunction<GetProperties_t>(instance, "vkGetPhysicalDeviceProperties2KHR");
    // The extension's name is tried first and the core name second. Both have the same signature,
    // so one pointer type serves for either.
    if (!pfnGetProperties) {
        pfnGetProperties =
            GetInstanceFunction<GetProperties_t>(instance, "vkGetPhysicalDeviceProperties2");
    }
    if (!pfnGetProperties) {
        LogInfo("IVRSystem::GetOutputDevice: Failed to get required Vulkan device function pointer "
                "(vkGetPhysicalDeviceProperties2KHR)!\n");
        return nullptr;
    }

    const auto devices = ListPhysicalDevices(instance);
    if (!devices)
        return nullptr;
    for (const VkPhysicalDevice device : *devices) {
        // Chained to the properties below, so that the one call also fills in the device's UUID.
        VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
        VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2,
                                               &ids};
        pfnGetProperties(device, &properties);
        // Vulkan devices are matched by a LUID made from their UUID, so the value looked for must
        // have been made in the same way.
        if (gpu::MakeLuid(std::to_array(ids.deviceUUID)) == ulLuid)
            return device;
    }
    LogInfo("IVRSystem::GetOutputDevice: failed to find VkPhysicalDevice matching adapter UUID\n");
    return nullptr;
}

} // namespace

// Waits for the headset to report its vendor id. With 100 attempts and 100 ms after each, the
// calling thread can be held for about 10 seconds.
std::optional<int32_t> CHeadsetAdapter::ReadEdidVendorId() const {
    constexpr int k_nAttempts = 100;
    constexpr uint32_t k_unRetryDelayMs = 100;

    for (int nAttempt = 0; nAttempt < k_nAttempts; ++nAttempt) {
        ETrackedPropertyError eError;
        const auto nVendorId = m_devices.GetProperty<int32_t>(k_unTrackedDeviceIndex_Hmd,
                                                              Prop_EdidVendorID_Int32, &eError);
        // Only these two errors can pass with time. Any other outcome, success included, ends the
        // waiting at once.
        if (eError != TrackedProp_NotYetAvailable && eError != TrackedProp_CouldNotContactServer) {
            if (nAttempt > 0)
                LogInfo("Done reading EDID vendor Id.\n");
            if (nVendorId)
                return nVendorId;
            break;
        }
        if (nAttempt == 0)
            LogInfo("Reading EDID vendor id from firmware...\n");
        ThreadSleep(k_unRetryDelayMs);
    }
    LogInfo("Reading EDID vendor Id timed out.\n");
    return std::nullopt;
}

uint64_t CHeadsetAdapter::FindLuidByDisplay() const {
    /// Those that know displays which the kernel does not show, in the order they are asked.
    constexpr bool (*k_libraries[])(int32_t, uint64_t*) = {Nv_GetAdapterLuidForEdidVendor,
                                                           LiquidVR_GetAdapterLuidForEdidVendor,
                                                           WinRT_GetAdapterLuidForEdidVendor};

    const std::optional<int32_t> nVendorId = ReadEdidVendorId();
    uint64_t ulLuid = nVendorId ? FindLuidForEdidVendor(*nVendorId) : 0;
    // The libraries are asked only when the kernel's list gave nothing. The search stops at the
    // first one that returns true, and that one has written the LUID through the pointer. Without
    // a vendor id none is asked and the result is 0.
    if (nVendorId && ulLuid == 0 && std::ranges::none_of(k_libraries, [&](auto pfnFind) {
            return pfnFind(*nVendorId, &ulLuid);
        }))
        LogInfo("Failed to get graphics adapter LUID for EDID VendorId=%#04X\n", *nVendorId);
    return ulLuid;
}

uint64_t CHeadsetAdapter::GetOutputDevice(ETextureType eTextureType,
                                          VkInstance_T* pInstance) const {
    if (eTextureType != TextureType_DirectX && eTextureType != TextureType_DirectX12 &&
        eTextureType != TextureType_OpenGL && eTextureType != TextureType_Vulkan) {
        return 0;
    }

    // The lock is a temporary that ends with this statement, so it is not held while the
    // compositor's state is locked or during the slow search.
    uint64_t ulLuid = m_context.LockTracking()->display.ulAdapterLuid;
    if (ulLuid == 0 && m_context.compositorState.IsValid())
        ulLuid = m_context.compositorState.Lock()->ulAdapterLuid;
    // The compositor's marker for an adapter it did not find is not a LUID, and is treated like 0.
    if (ulLuid == 0 || ulLuid == CompositorSharedState_t::k_ulAdapterNotFound)
        ulLuid = FindLuidByDisplay();

    // The Vulkan handle travels as an integer, and a failed search for the device gives 0.
    return eTextureType == TextureType_Vulkan
               ? reinterpret_cast<uint64_t>(FindPhysicalDevice(pInstance, ulLuid))
               : ulLuid;
}

void CHeadsetAdapter::GetDXGIOutputInfo(int32_t* pnAdapterIndex, int32_t* pnOutputIndex) const {
    // Copied, so that the lock is gone before the adapter is searched for.
    const DisplayStatus_t display = m_context.LockTracking()->display;
    // Without a real display of its own, or with the debug display, both indices are 0.
    const bool bOwnOutput = display.bRealDisplay && !m_context.PeekTracking().bDisplayDebug;
    StoreIfWanted(pnOutputIndex, bOwnOutput ? display.nOutputIndex : 0);
    StoreIfWanted(pnAdapterIndex, 0);
    // Looked up only if the caller wants it, because FindLuidByDisplay may wait for the headset.
    // The 0 stored above is then replaced.
    if (bOwnOutput && pnAdapterIndex) {
        *pnAdapterIndex = GetDXGIAdapterIndexForLuid(display.ulAdapterLuid ? display.ulAdapterLuid
                                                                           : FindLuidByDisplay());
    }
}

bool CHeadsetAdapter::IsDisplayOnDesktop() const {
    // A missing property counts as no direct mode in the driver.
    const auto bDriverDirect = m_devices.GetProperty<bool>(
        k_unTrackedDeviceIndex_Hmd, Prop_HasDriverDirectModeComponent_Bool, nullptr);
    if (m_context.PeekTracking().display.bDisplayRedirected || bDriverDirect.value_or(false))
        return false;
    const auto compositor = m_context.compositorState.Lock();
    // With no compositor state to look at, nothing has taken the display off the desktop, so the
    // answer is true.
    return !compositor || !(compositor->unStateFlags & CompositorState_DirectMode);
}
