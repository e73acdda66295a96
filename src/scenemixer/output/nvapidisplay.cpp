/*
 * Drives a headset display acquired from the GPU driver, from opening to vsync reports. Open takes
 * the display and its mode list, and SetMode then sets a mode and builds the surfaces that Present
 * refers to by index, so no present succeeds before SetMode has. Each Present also polls the
 * display's status and turns changes into global events. The display handle is held from Open
 * until the destructor, and the surfaces are rebuilt at every SetMode.
 */
#include "scenemixer/output/nvapidisplay.h"

#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcommon/displays/nvapiloader.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

namespace {

/// The vendor waits of a present are bounded by this, in milliseconds.
constexpr uint32_t k_unPresentWaitMs = 100;

/// Headsets of this maker are asked for their link's state.
constexpr std::string_view k_svLinkInfoManufacturer = "Kestrum";

// The braces fill the target by position, so the member order of both structures matters here and
// in ToNvAPI.
DisplayMode_t FromNvAPI(const NvAPI::Mode_t& mode) {
    return {static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height),
            static_cast<int32_t>(mode.numerator), static_cast<int32_t>(mode.denominator)};
}

NvAPI::Mode_t ToNvAPI(const DisplayMode_t& mode) {
    return {static_cast<uint32_t>(mode.width), static_cast<uint32_t>(mode.height),
            static_cast<uint32_t>(mode.refreshRateNumerator),
            static_cast<uint32_t>(mode.refreshRateDenominator)};
}

} // namespace

// Nothing needs undoing when the acquire fails. Once the object exists, its destructor gives the
// display back.
std::unique_ptr<IDirectModeDisplay> CNvAPIDisplay::Open(const OutputSetup_t& setup,
                                                        int32_t nEdidVendorId) {
    gpu::IDevice& device = setup.context.GetDevice();
    NvAPIDisplayHandle_t* pDisplay = nullptr;
    std::vector<NvAPI::Mode_t> modes;
    if (!NvAPI::AcquireDirectModeDisplay(static_cast<uint32_t>(nEdidVendorId), setup.unWidth,
                                         setup.unHeight, &device, &pDisplay, &modes))
        return nullptr;
    LogInfo("Creating nvapi display. requested size: %d %d, preferred refresh: %f\n", setup.unWidth,
            setup.unHeight, setup.flPreferredRefreshRate);
    NvAPI::DeclareVRProcess(true);

    // The constructor is private, which rules out std::make_unique; the pointer is wrapped
    // directly instead.
    std::unique_ptr<CNvAPIDisplay> pNvAPI(new CNvAPIDisplay(device, pDisplay, std::move(modes)));
    // Gives PostDisplayStatusEvents its starting point, so that the first Present posts only what
    // changed since opening.
    NvAPI::GetDisplayStatus(pDisplay, &pNvAPI->m_NvAPIDisplayStatus);
    NvAPI::DirectModeRenderWait(&device, pDisplay, true);
    return pNvAPI;
}

// Destroying a surface takes the display handle, so the surfaces must go before the display is
// released.
CNvAPIDisplay::~CNvAPIDisplay() {
    DestroySurfaces();
    NvAPI::ReleaseDirectModeDisplay(&m_pNvAPIDisplay);
}

// Appends to the caller's list rather than replacing it.
vr::EVRInitError CNvAPIDisplay::GetModes(std::vector<DisplayMode_t>& modes) {
    std::ranges::transform(m_modes, std::back_inserter(modes), FromNvAPI);
    if (modes.empty()) {
        return FailInit(vr::VRInitError_Compositor_FailedToCreateDirectModeDisplay,
                        "CGraphicsDevice::InitNvAPI: zero display modes available");
    }
    return vr::VRInitError_None;
}

// Converts the candidates to the driver interface's type and the winner back. When nothing is
// chosen, mode is left as it was.
bool CNvAPIDisplay::SelectMode(const std::vector<DisplayMode_t>& sized, float flRefreshRate,
                               DisplayMode_t& mode) const {
    std::vector<NvAPI::Mode_t> modes;
    std::ranges::transform(sized, std::back_inserter(modes), ToNvAPI);
    NvAPI::Mode_t chosen;
    if (!NvAPI::SelectModeForRefresh(modes, flRefreshRate, &chosen))
        return false;
    mode = FromNvAPI(chosen);
    return true;
}

// Tears down the old surfaces, sets the mode, then builds new ones. On failure no surface is left,
// so Present refuses every index until a later call succeeds. The configuration's mode is written
// only on success.
vr::EVRInitError CNvAPIDisplay::SetMode(const DisplayMode_t& displayMode,
                                        Configuration_t& configuration) {
    const NvAPI::Mode_t mode = ToNvAPI(displayMode);
    LogInfo("Selected: width=%d height=%d refresh=%d/%d\n", displayMode.width, displayMode.height,
            displayMode.refreshRateNumerator, displayMode.refreshRateDenominator);
    const uint32_t unFormat = static_cast<uint32_t>(gpu::EFormat::B8G8R8A8_UNorm);
    // The exchange returns the old value, so the format is logged once per object, however often
    // the mode is set.
    if (!std::exchange(m_bFormatLogged, true))
        LogInfo("NvAPI: Format=%d", unFormat);
    DestroySurfaces();
    if (!NvAPI::SetDirectModeDisplayMode(m_pNvAPIDisplay, mode, std::nullopt, unFormat)) {
        return FailInit(vr::VRInitError_Compositor_NvAPISetDisplayMode,
                        "Failed to set display mode for NvAPI display in direct mode.\n");
    }
    // Known only once the display's timing has been read; the vsync age adds it itself.
    if (float flToFlip = 0.0f; NvAPI::GetVSyncToFlipSeconds(&flToFlip))
        LogInfo("NvAPI: VSync2Flip = %0.4fms\n", flToFlip * 1000.0f);
    for (uint32_t unSurface = 0; unSurface < k_unSurfaceCount; ++unSurface) {
        Surface_t surface;
        uint64_t ulSharedHandle = 0;
        if (!NvAPI::CreateDirectModeSurface(m_pNvAPIDisplay, mode, std::nullopt, unFormat,
                                            &surface.unId, &ulSharedHandle))
            break;
        // Stored before its texture is opened, so that a surface whose texture fails to open is
        // still on the list and can be destroyed by its id.
        m_surfaces.push_back(surface);
        if (!(m_surfaces.back().pTexture = m_device.OpenSharedTexture(ulSharedHandle)))
            break;
        configuration.surfaces.push_back(m_surfaces.back().pTexture);
    }
    if (configuration.surfaces.size() < k_unFewestSurfaces) {
        // Drops the caller's references to the textures along with the surfaces they came from, so
        // a failed call hands out none.
        configuration.surfaces.clear();
        DestroySurfaces();
        return FailInit(vr::VRInitError_Compositor_FailedToCreateNvAPIRenderTargets,
                        "Failed to create render targets for NvAPI display in direct mode!\n");
    }
    // Only those that opened are presented.
    if (m_surfaces.back().pTexture == nullptr) {
        // Only the last surface can lack a texture, since the loop stops there. If the third fails
        // to open, m_surfaces holds three and the configuration two; removing the last makes the
        // indexes of both lists agree again.
        NvAPI::DestroyDirectModeSurface(m_pNvAPIDisplay, m_surfaces.back().unId);
        m_surfaces.pop_back();
    }
    configuration.mode = displayMode;
    return vr::VRInitError_None;
}

// Leaves the list empty, so a repeated call does nothing and no id is destroyed twice.
void CNvAPIDisplay::DestroySurfaces() {
    for (const Surface_t& surface : m_surfaces)
        NvAPI::DestroyDirectModeSurface(m_pNvAPIDisplay, surface.unId);
    m_surfaces.clear();
}

void CNvAPIDisplay::GetTraits(OutputTraits_t& traits) const {
    traits.bAsyncReprojection = true;
    // Optical flow unless the device is told to use the video encoder instead.
    traits.bMotionSmoothing = IsNvidiaMotionSmoothingSupported();
    traits.eMotionEstimation = MotionEstimationAPI_OpticalFlow;
}

// Returns whether the driver took the frame. The status poll and any pending link dump run either
// way, so a lost display is noticed even while presents fail.
bool CNvAPIDisplay::Present(uint32_t unSurface, const OutputFrame_t& frame) {
    VR_TRACE_SCOPE("CGraphicsDevice::DoNvAPIPresent", nullptr);
    const PresentParams_t& params = frame.params;
    const bool bRenderWaitSet = params.eRenderWait != RenderWait_None;
    // Made every frame, but it reaches the driver only when the state changes. RenderWait_None
    // turns the wait off just as any value other than RenderWait_Wait does.
    NvAPI::DirectModeRenderWait(&m_device, m_pNvAPIDisplay, params.eRenderWait == RenderWait_Wait);

    // RenderWait_None gives 0 whatever bWaitForGpuWork says; otherwise waiting for GPU work gives
    // 1 and not waiting gives 2.
    const uint32_t unMode = !bRenderWaitSet ? 0 : params.bWaitForGpuWork ? 1 : 2;
    // Aims at the vsync after the frame's counter: 500 gives 501. A counter of 0, or a frame that
    // does not wait for GPU work, gives 0, which means no target.
    const uint32_t unTarget =
        params.bWaitForGpuWork && frame.ulVsyncCounter ? uint32_t(frame.ulVsyncCounter + 1) : 0;
    // The index is checked first because SetMode may have kept fewer than k_unSurfaceCount
    // surfaces.
    const bool bAccepted =
        unSurface < m_surfaces.size() &&
        NvAPI::Present(&m_device, m_pNvAPIDisplay, m_surfaces[unSurface].unId, unMode, unTarget);

    PostDisplayStatusEvents();
    if (m_bDumpLinkInfoPending)
        DumpLinkInfo();
    return bAccepted;
}

// Compares the new status with the last one read and posts one event per difference. A failed read
// keeps the old status, so a change missed now is posted after the next good read.
void CNvAPIDisplay::PostDisplayStatusEvents() {
    EtwWriteString("[NvAPI]GetDisplayStatus");
    NvAPI::NvAPIDisplayStatus_t status;
    if (!NvAPI::GetDisplayStatus(m_pNvAPIDisplay, &status))
        return;
    if (status.bConnected != m_NvAPIDisplayStatus.bConnected) {
        EtwWriteString(status.bConnected ? "[NvAPI]Reconnected" : "[NvAPI]Disconnected");
        PostGlobalEvent(status.bConnected ? vr::VREvent_Compositor_DisplayReconnected
                                          : vr::VREvent_Compositor_DisplayDisconnected);
    }
    // Any change counts, including a return to none: going from 0 to 1 posts 1, and going back
    // posts 0.
    if (status.eHdcpStatus != m_NvAPIDisplayStatus.eHdcpStatus) {
        vr::VREventData_t data{};
        data.rulWords[0] = static_cast<uint32_t>(status.eHdcpStatus);
        PostGlobalEvent(vr::VREvent_Compositor_HDCPError, data);
    }
    // Stored after both comparisons; without this, the same change would be posted again at every
    // present.
    m_NvAPIDisplayStatus = status;
}

void CNvAPIDisplay::DumpLinkInfo() {
    EtwWriteString("[NvAPI]DumpLinkInfo:begin");
    // Cleared before the work starts, so a request arriving during the dump stays pending for the
    // next Present. The flag starts out true, so the first Present dumps without being asked.
    m_bDumpLinkInfoPending = false;
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const std::string sManufacturer = properties.GetString(
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
        vr::Prop_ManufacturerName_String);
    if (sManufacturer == k_svLinkInfoManufacturer && m_pNvAPIDisplay) {
        EtwWriteString("[NvAPI]ReadDisplayPortLinkInfo:begin");
        std::vector<NvAPI::DisplayPortLinkInfo_t> entries;
        if (!NvAPI::ReadDisplayPortLinkInfo(m_pNvAPIDisplay, entries))
            LogInfo("Error Logging DisplayPort Link Info\n");
        EtwWriteString("[NvAPI]ReadDisplayPortLinkInfo:end");
        NvAPI::LogDisplayPortLinkInfo(entries);
    }
    EtwWriteString("[NvAPI]DumpLinkInfo:end");
}

// The driver call requires somewhere to put the frame index, but only success or failure is passed
// on.
bool CNvAPIDisplay::WaitForPresent() {
    uint32_t unFrameIndex = 0;
    if (NvAPI::WaitForPresent(m_pNvAPIDisplay, k_unPresentWaitMs, &unFrameIndex))
        return true;
    EtwWriteString("[Compositor] NvAPI::WaitForPresent failed!", TraceSeverity_Normal);
    return false;
}

// Age and counter come from a single driver call, so they describe the same vsync. When it fails,
// nothing is reported.
bool CNvAPIDisplay::PublishVsync() {
    float flSeconds = 0.0f;
    uint64_t ulCounter = 0;
    if (!NvAPI::GetTimeSinceLastVsync(m_pNvAPIDisplay, &flSeconds, &ulCounter))
        return false;
    ReportVsync(flSeconds, ulCounter);
    return true;
}
