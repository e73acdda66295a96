/*
 * Drives a headset panel through the rtpanel library, which owns the display, its modes and its
 * surfaces. Open starts the library and acquires the display, GetModes lists what can be set, and
 * SetMode applies one and opens the surfaces as textures on the compositor's device. After that,
 * Present waits for the GPU and hands over a frame, and WaitForPresent reports the vsync. The
 * destructor undoes Open.
 */
#include "scenemixer/output/rtpaneldisplay.h"

#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcommon/displays/rtpanelloader.h"
#include "vrcore/assert.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <bit>

std::unique_ptr<IDirectModeDisplay> CRtPanelDisplay::Open(const OutputSetup_t& setup,
                                                          int32_t nEdidVendorId) {
    if (!RtPanel_Initialize())
        return nullptr;
    // HDR10 is asked for exactly when the back buffers have 10 bits per colour channel.
    const bool bHDR10 = setup.eBackBufferFormat == gpu::EFormat::R10G10B10A2_UNorm;
    if (!GetRtPanel()->WINRT_AcquireDisplay(nEdidVendorId, bHDR10)) {
        // No object exists yet whose destructor would shut the library down, so the failed path
        // does it here.
        RtPanel_Shutdown();
        return nullptr;
    }
    LogInfo("Creating winrt display. requested size: %d %d, preferred refresh: %f\n", setup.unWidth,
            setup.unHeight, setup.flPreferredRefreshRate);
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<IDirectModeDisplay>(
        new CRtPanelDisplay(*GetRtPanel(), setup.context.GetDevice()));
}

CRtPanelDisplay::~CRtPanelDisplay() {
    // Reverse order of Open: the display is given back while the library is still running.
    m_api.WINRT_ReleaseDisplay();
    RtPanel_Shutdown();
}

vr::EVRInitError CRtPanelDisplay::GetModes(std::vector<DisplayMode_t>& modes) {
    const auto fail = [](const char* pchReason) {
        return FailInit(vr::VRInitError_Compositor_FailedToCreateDirectModeDisplay,
                        "CGraphicsDevice::InitRtpanel: %s", pchReason);
    };

    // The first call passes no array and asks for the count; the second fills an array of that
    // size.
    uint32_t unCount = 0;
    if (!m_api.WINRT_GetDisplayModes(&unCount, nullptr))
        return fail("failed to get display mode count");
    if (unCount == 0)
        return fail("zero display modes available");
    std::vector<RtPanelMode_t> panelModes(unCount);
    if (!m_api.WINRT_GetDisplayModes(&unCount, panelModes.data()))
        return fail("failed to get display modes");

    // The cast copies the bytes as they are and compiles only while both structs have the same
    // size, so their fields must also keep the same order. The modes are added after those already
    // in the list.
    for (const RtPanelMode_t& mode : panelModes)
        modes.push_back(std::bit_cast<DisplayMode_t>(mode));
    return vr::VRInitError_None;
}

vr::EVRInitError CRtPanelDisplay::SetMode(const DisplayMode_t& mode,
                                          Configuration_t& configuration) {
    auto panelMode = std::bit_cast<RtPanelMode_t>(mode);
    // The surfaces are opened only once the mode has been set, as the short circuit ensures.
    if (!m_api.WINRT_SetDisplayMode(&panelMode) || !OpenSurfaces(configuration.surfaces)) {
        return FailInit(vr::VRInitError_Compositor_SelectDisplayMode,
                        "CGraphicsDevice::SetDisplayModeWinRT: failed to set display mode");
    }

    // The configuration takes the mode that the library reports back, not the one requested.
    m_api.WINRT_GetDisplayMode(&panelMode);
    const DisplayMode_t& displayMode = configuration.mode = std::bit_cast<DisplayMode_t>(panelMode);
    LogInfo("Using WinRT display mode %dx%d (%d/%d)", displayMode.width, displayMode.height,
            displayMode.refreshRateNumerator, displayMode.refreshRateDenominator);
    // The rate is numerator over denominator, so 90000/1000 is 90 Hz, and a zero numerator would
    // mean no refresh at all.
    VR_ASSERT(displayMode.refreshRateNumerator > 0);
    return vr::VRInitError_None;
}

/// The library goes round all its surfaces by itself, so none of them may be missing.
bool CRtPanelDisplay::OpenSurfaces(std::vector<gpu::CRef<gpu::ITexture>>& surfaces) {
    // The result of the counting call is not tested; a count still at 0 is refused below.
    uint32_t unCount = 0;
    m_api.WINRT_GetSurfaces(&unCount, nullptr);
    std::vector<RtPanelSurface_t> panelSurfaces(unCount);
    if (unCount == 0 || !m_api.WINRT_GetSurfaces(&unCount, panelSurfaces.data()))
        return false;

    for (const RtPanelSurface_t& surface : panelSurfaces)
        surfaces.push_back(m_device.OpenSharedTexture(surface.nSharedHandle));
    // A texture that failed to open sits in the list as null. One such entry fails the whole call,
    // and SetMode then returns an error.
    return std::ranges::all_of(surfaces, &gpu::CRef<gpu::ITexture>::Get);
}

// The surface index is ignored because the library picks the surface itself. If the GPU is not
// idle within one second, the frame is not presented and the result is false.
bool CRtPanelDisplay::Present(uint32_t, const OutputFrame_t&) {
    constexpr std::chrono::seconds k_gpuTimeout{1};

    const CThreadWatchdogLocation location("CGraphicsDevice::DoWinRTPresent");
    // The panel has a device of its own, which nothing orders behind this one.
    return m_device.GetImmediateContext().WaitForIdle(k_gpuTimeout) == gpu::EResult::Ok &&
           m_api.WINRT_Present();
}

bool CRtPanelDisplay::WaitForPresent() {
    uint64_t ulCounter = 0;
    float flSeconds = 0.0f;
    // The counter and time are passed on only after success, so a failed wait does not report the
    // zeros set above.
    if (m_api.WINRT_WaitForPresent(&ulCounter, &flSeconds)) {
        ReportVsync(flSeconds, ulCounter);
        return true;
    }
    EtwWriteString("[Compositor] WinRT::WaitForPresent failed!", TraceSeverity_Severe);
    return false;
}
