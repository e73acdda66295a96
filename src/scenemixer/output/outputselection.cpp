/*
 * Chooses one of four ways for frames to reach the headset and acts on that choice at two later
 * points. The constructor settles m_eKind once; DescribeDevice uses it to decide whether a missing
 * adapter or output is an error, and CreateOutput to build the matching output and run its Init.
 * The description is needed to create the GPU device, whereas the output takes a setup that is
 * made later, so the two steps are separate calls.
 */
#include "scenemixer/output/outputselection.h"

#include "os/display/desktop.h"
#include "scenemixer/output/desktopoutput.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/directmodeoutput.h"
#include "scenemixer/output/driverdirectoutput.h"
#include "scenemixer/output/virtualdisplayoutput.h"
#include "scenemixer/passes/initfailure.h"
#include "tandril/tandril_api.h"

namespace {

// The lower bound rejects -1, and std::ssize is signed, so no negative index turns into a large
// unsigned one. With two entries, 0 and 1 pass while -1 and 2 fail.
bool IsIndexOf(int32_t nIndex, const auto& list) {
    return nIndex >= 0 && nIndex < std::ssize(list);
}

vr::EVRInitError CreateDirectModeOutput(const OutputSetup_t& setup,
                                        std::unique_ptr<IHeadsetOutput>& pOutput) {
    // When the vendor property cannot be read, -1 is passed in its place and opening is still
    // tried.
    auto pDisplay = OpenDirectModeDisplay(
        setup, ReadDeviceProperty<int32_t>(vr::Prop_EdidVendorID_Int32).value_or(-1));
    if (!pDisplay) {
        return FailInit(vr::VRInitError_Compositor_FailedToCreateDirectModeDisplay,
                        "Failed to create direct mode display!\n");
    }
    // The output takes over the display. pOutput is set before Init has run, so the caller must go
    // by the returned error and not by whether the pointer is filled.
    pOutput = std::make_unique<CDirectModeOutput>(setup, std::move(pDisplay));
    const vr::EVRInitError eError = pOutput->Init();
    return eError ? FailInit(eError, "Failed to initialize winrt display!\n") : eError;
}

} // namespace

COutputSelection::COutputSelection(const GraphicsDeviceInitParams_t& params)
    : m_params(params), m_pVirtualDisplay(vr::VRVirtualDisplay()) {
    // The order of these tests is the precedence: a virtual display wins even where a driver
    // direct interface or a direct mode window is given as well.
    if (m_pVirtualDisplay) {
        m_eKind = EOutputKind::VirtualDisplay;
        LogInfo("Headset display is virtual\n");
    } else if (params.pDriverDirect) {
        m_eKind = EOutputKind::DriverDirect;
        LogInfo("Headset is using driver direct mode\n");
    } else if (params.window.bDirectMode) {
        m_eKind = EOutputKind::DirectMode;
        LogInfo("Headset is using direct mode\n");
    } else {
        m_eKind = EOutputKind::Desktop;
        LogInfo("Headset display is on desktop\n");
    }
}

vr::EVRInitError COutputSelection::DescribeDevice(gpu::DeviceDesc_t& desc) const {
    LogInfo("Getting device adapter");
    // The adapter starts out of range, so an index that is not filled in selects nothing below.
    int32_t nAdapter = -1, nOutput = 0;
    vr_internal::VRExtendedDisplay()->GetDXGIOutputInfo(&nAdapter, &nOutput);

    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    // An index outside the list leaves the LUID as the caller set it. An empty one means the
    // default adapter.
    if (IsIndexOf(nAdapter, adapters))
        desc.ulAdapterLuid = adapters[nAdapter].ulLuid;
    desc.bHighPriority = !m_params.pDriverDirect;
    // The other kinds stop here, so a missing adapter or output is an error for a desktop headset
    // alone.
    if (m_eKind != EOutputKind::Desktop)
        return vr::VRInitError_None;

    constexpr auto k_unNotFound = static_cast<uint32_t>(gpu::EResult::NotFound);
    if (!desc.ulAdapterLuid) {
        return FailInit(vr::VRInitError_Compositor_InvalidAdapterDesktop,
                        "Invalid adapter specified! (%d, %d) %X\n", nAdapter, nOutput,
                        k_unNotFound);
    }
    if (!IsIndexOf(nOutput, os::ListDesktopDisplays())) {
        return FailInit(vr::VRInitError_Compositor_InvalidOutputDesktop,
                        "Invalid adapter output specified! (%d) %X\n", nOutput, k_unNotFound);
    }
    return vr::VRInitError_None;
}

vr::EVRInitError COutputSelection::CreateOutput(const OutputSetup_t& setup,
                                                const std::atomic<bool>& bInProcessVirtualDisplay,
                                                std::unique_ptr<IHeadsetOutput>& pOutput) const {
    // The kind fixes which pointer may be followed: each of the two dereferenced below was tested
    // for null in the constructor before its kind was chosen.
    switch (m_eKind) {
    case EOutputKind::VirtualDisplay:
        pOutput = std::make_unique<CVirtualDisplayOutput>(setup, *m_pVirtualDisplay,
                                                          bInProcessVirtualDisplay);
        break;
    case EOutputKind::DriverDirect:
        pOutput = std::make_unique<CDriverDirectOutput>(setup, *m_params.pDriverDirect);
        break;
    case EOutputKind::DirectMode:
        // Returns at once because the helper has already called Init; a break would initialise the
        // output twice.
        return CreateDirectModeOutput(setup, pOutput);
    case EOutputKind::Desktop:
        pOutput = std::make_unique<CDesktopOutput>(setup, m_params.window);
        break;
    }
    return pOutput->Init();
}
