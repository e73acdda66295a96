/*
 * Hands out two static objects through the exported init functions: a factory that makes devices,
 * motion estimators, compute contexts and Vulkan extensions, and a manager that finds the
 * direct-mode panel. A caller first gets a device from the factory, then passes it back for the
 * objects that build on it. What the factory makes with new starts with one reference, which
 * belongs to the caller. The vendor control block is consulted along the way, so that a test can
 * make calls fail or change what they report.
 */
#include "amdlvr64/liquidvrobjects.h"
#include "amdlvr64/motionestimator.h"
#include "amdlvr64/vulkaninterop.h"

// The library's factory and display manager, which live as long as the process.

namespace {

/// The version resource of the library.
constexpr uint64_t k_ulFileVersion = 0x0001000000110000; // 1.0.17.0

class CFactory final : public IALVRFactory {
public:
    void Release() override {}

    ALVR_RESULT CreateALVRDeviceExD3D11(gpu::IDevice* pDevice, IALVRDevice** ppDevice) override {
        if (!pDevice || !ppDevice)
            return ALVR_INVALID_ARGUMENT;
        *ppDevice = new CDevice(gpu::CRef<gpu::IDevice>(pDevice));
        return ALVR_OK;
    }

    // Makes a high-priority graphics device. A LUID of 0 leaves the adapter field of the
    // description untouched, so the choice falls to CreateDevice; the caller takes over the new
    // device's reference.
    ALVR_RESULT CreateDeviceHP3D(uint64_t ulAdapterLuid, gpu::IDevice** ppDevice) override {
        if (!ppDevice)
            return ALVR_INVALID_ARGUMENT;
        gpu::DeviceDesc_t desc{.bHighPriority = true};
        if (ulAdapterLuid != 0)
            desc.ulAdapterLuid = ulAdapterLuid;
        gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice(desc);
        if (!pDevice)
            return ALVR_FAIL;
        *ppDevice = pDevice.Detach();
        return ALVR_OK;
    }

    /// A test makes the estimator refuse through the vendor control block.
    ALVR_RESULT CreateMotionEstimator(IALVRDevice* pDevice, uint32_t unWidth, uint32_t unHeight,
                                      IALVRMotionEstimator** ppEstimator) override {
        constexpr uint32_t k_unFailingEstimator = 4;
        // The cast gives null both for a null pointer and for a device of another class, so the
        // test below turns away either.
        auto* pAlvrDevice = dynamic_cast<CDevice*>(pDevice);
        if (!pAlvrDevice || !ppEstimator || unWidth == 0 || unHeight == 0)
            return ALVR_INVALID_ARGUMENT;
        const std::optional<CVendorControl> control = CVendorControl::Open();
        // Tests a single bit, so engines that fail through other bits leave the estimator working.
        if (control && ((*control)->unFailingEngines & k_unFailingEstimator))
            return ALVR_NOT_SUPPORTED;
        // Clearing the low four bits rounds down to a multiple of 16: 1000 becomes 992. The block
        // is told the same rounded width that the estimator gets.
        if (control)
            (*control)->NoteEstimator(unWidth & ~15u);
        *ppEstimator =
            new CMotionEstimator(pAlvrDevice->GetD3DDevice(), unWidth & ~15u, unHeight & ~15u);
        return ALVR_OK;
    }

    ALVR_RESULT CreateComputeContext(IALVRDevice* pDevice,
                                     IALVRComputeContext** ppContext) override {
        auto* pAlvrDevice = dynamic_cast<CDevice*>(pDevice);
        if (!pAlvrDevice || !ppContext)
            return ALVR_INVALID_ARGUMENT;
        *ppContext = new CComputeContext(pAlvrDevice->GetD3DDevice());
        return ALVR_OK;
    }

    ALVR_RESULT CreateALVRExtensionVulkan(VkInstance instance,
                                          IALVRExtensionVulkan** ppExtension) override {
        if (!instance || !ppExtension)
            return ALVR_INVALID_ARGUMENT;
        // The failure that a test asks for is looked at first, so Vulkan isn't loaded in that
        // case. Loading has to succeed before an extension object is built.
        if (IsFailing(VendorVulkanCall_CreateExtension) || !CExtensionVulkan::LoadVulkan())
            return ALVR_FAIL;
        *ppExtension = new CExtensionVulkan(instance);
        return ALVR_OK;
    }
};

/// Knows the one panel that the connector may have for direct mode.
class CDisplayManager final : public IALVRDisplayManager {
public:
    void Release() override {}

    // Looks for the panel anew at each call, so the answer follows the connector; kinds other than
    // these two have no displays.
    uint32_t GetDisplayCount(uint32_t unKind) override {
        return (unKind == ALVRDisplayKind_All || unKind == ALVRDisplayKind_Hidden) && FindPanel()
                   ? 1
                   : 0;
    }

    ALVR_RESULT GetDisplay(uint32_t unKind, uint32_t unIndex, IALVRDisplay** ppDisplay) override {
        // The count is at most 1, so only index 0 can pass. The panel can still vanish before
        // MakeDisplay looks again, which then returns ALVR_FAIL.
        if (!ppDisplay || unIndex >= GetDisplayCount(unKind))
            return ALVR_INVALID_ARGUMENT;
        return MakeDisplay(ppDisplay);
    }

    ALVR_RESULT CreateHiddenDisplay(uint32_t unId, IALVRDisplay** ppDisplay) override {
        if (!ppDisplay || unId != CDisplay::k_unId)
            return ALVR_INVALID_ARGUMENT;
        return MakeDisplay(ppDisplay);
    }

    /// An open display that goes tells so itself, through its vsync information.
    ALVR_RESULT SetDisplayChangedCallback(ALVRDisplayChangedCallback_t, void*) override {
        return ALVR_OK;
    }

private:
    // A panel counts only while it is plugged in and linked in direct mode; one with another link
    // is treated as absent.
    static std::optional<PanelDescription_t> FindPanel() {
        if (IsUnplugged())
            return std::nullopt;
        const auto pConnector = CPanelConnector::Find();
        if (!pConnector || pConnector->GetDescription().eLink != EPanelLink::DirectMode)
            return std::nullopt;
        return pConnector->GetDescription();
    }

    // The display gets a copy of the description and does not claim the panel yet; that waits for
    // CDisplay::Open.
    static ALVR_RESULT MakeDisplay(IALVRDisplay** ppDisplay) {
        const std::optional<PanelDescription_t> panel = FindPanel();
        if (!panel)
            return ALVR_FAIL;
        *ppDisplay = new CDisplay(*panel);
        return ALVR_OK;
    }
};

CFactory g_factory;
CDisplayManager g_displayManager;

} // namespace

// A caller built for a newer interface than this one is refused; an equal or older version is
// accepted.
ALVR_RESULT ALVRInit(uint64_t ulVersion, IALVRFactory** ppFactory) {
    if (!ppFactory || ulVersion > k_ulALVRVersion)
        return ALVR_NOT_SUPPORTED;
    // A test can have the call succeed and still yield a null factory, so the result alone doesn't
    // tell whether there is one.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    *ppFactory = control && (*control)->bLiquidVRWithoutFactory ? nullptr : &g_factory;
    return ALVR_OK;
}

ALVR_RESULT ALVRDisplayInit(uint64_t ulVersion, IALVRDisplayManager** ppManager) {
    if (!ppManager || ulVersion > k_ulALVRVersion)
        return ALVR_NOT_SUPPORTED;
    *ppManager = &g_displayManager;
    return ALVR_OK;
}

uint64_t ALVRGetFileVersion() {
    const uint64_t ulOverride = GetFileVersionOverride();
    // 0 means that no override is set, so 0 itself can't be reported as a version.
    return ulOverride ? ulOverride : k_ulFileVersion;
}
