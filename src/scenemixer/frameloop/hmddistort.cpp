/*
 * Drives the headset output from frame to frame. Work that needs the graphics device is asked for
 * through request flags and done in Present, on the render thread, once the device has presented;
 * window messages and fullscreen changes run in RunFrame on the main thread instead. Night mode
 * and the distortion parameters read the controls shared through the mixer context. The
 * compositor's shared block is read and written here under its lock.
 */
#include "scenemixer/frameloop/hmddistort.h"

#include "scenemixer/frameloop/displayredirect.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/graphicsdevice.h"
#include "tandril/debug.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

namespace vr {

namespace {

// Joined by GetPresentFlags to the motion smoothing mode, whose values therefore have to stay
// clear of this bit.
constexpr uint32_t k_unHalfRatePresentFlag = 0x400;
constexpr float k_flNightModeStep = 0.02f;
constexpr uint32_t k_unDebugResponseSize = 32768;

} // namespace

void CHmdDistort::RunFrame() {
    VR_TRACE_SCOPE("vr::CHmdDistort::RunFrame", "%s", "");
    m_frameSettings.Refresh();
    m_mailbox.PumpMessages();
    // The exchange takes the request and clears it in one step, so one stored meanwhile by another
    // thread is kept for the next frame. A held false is a request too, to leave fullscreen. Of
    // several requests between two frames only the last counts.
    if (const std::optional<bool> bFullscreen = m_bPendingFullscreen.exchange(std::nullopt))
        m_pWindow->GetHeadsetWindowHandle()->SetFullscreen(*bFullscreen);
    m_pWindow->PumpMessages();
}

void CHmdDistort::HandleEvent(const VREvent_t& event) {
    // Events that need the graphics device only raise a flag here, which ApplyPassRequests takes
    // after the next present. The rate check needs the refresh rate control, and so a successful
    // Init.
    switch (event.eType) {
    case VREvent_LensDistortionChanged:
        return m_lensDistortionChanged.Raise();
    case VREvent_MCImageUpdated:
        return m_reloadMuraImage.Raise();
    case VREvent_SceneApplicationStateChanged:
        return m_refreshRate->CheckPreferredRate();
    case VREvent_InvalidateSwapTextureSets:
        ++m_context.compositorState.Lock()->unSwapTextureSetVersion;
        return;
    default:
        return;
    }
}

void CHmdDistort::SendHmdDebugRequest(const std::string& sText) const {
    Json::Value request;
    request["method"] = "compositordebug";
    request["id"] = 1;
    request["params"]["message"] = sText;

    // Zero-filled, so that the log line below prints an empty text if nothing is written into it.
    std::vector<char> response(k_unDebugResponseSize);
    vr_internal::VRDebug()->DriverDebugRequest(
        k_unTrackedDeviceIndex_Hmd, ("farspiredriver:" + Json_ToCompactString(request)).c_str(),
        response.data(), k_unDebugResponseSize);
    LogInfo("SendHmdDebugRequest resp: %s\n", response.data());
}

void CHmdDistort::BringToFront() {
    // Only a request: the render thread turns the output on in ApplyWindowRequests, after its next
    // present.
    m_bringToFront.Raise();
    m_pWindow->SetAllowDisplaySleep(false);
}

void CHmdDistort::GoToBack() {
    // Drops a request to come forward that has not been carried out yet. ApplyWindowRequests
    // handles going back first, so a leftover one would turn the output on again. BringToFront
    // needs no such step, since coming forward wins when both are raised.
    m_bringToFront.Take();
    m_sendToBack.Raise();
    m_pWindow->SetAllowDisplaySleep(true);
}

bool CHmdDistort::IsMotionSmoothingActive() const {
    return m_pDevice->IsMotionSmoothingAvailable() &&
           GetFrameSettings().eMotionSmoothing != EMotionSmoothingMode::Off;
}

bool CHmdDistort::IsAsyncModeDisabled() const {
    return m_context.controls.bAsyncDisabled || GetFrameSettings().bDisableAsync;
}

DistortParams_t CHmdDistort::GetDistortParams() const {
    const OutputControls_t& controls = m_context.controls;
    // Read once, so that the three channel tests below agree with each other even if the controls
    // change in between.
    const uint32_t unChannels = controls.unColorChannels;
    return {
        .bNoDistortion = m_context.bNoDistort,
        .bMuraCorrection = controls.bMuraCorrection,
        .bGhostCorrection = controls.bGhostCorrection,
        .flGhostCorrectionAmount = controls.flGhostCorrectionAmount,
        .flBlackClamp = controls.bBlackClamp
                            ? ReadDeviceProperty<float>(Prop_DisplayGCBlackClamp_Float).value_or(0)
                            : 0,
        .flBrightness = controls.flUserBrightness,
        .channelsEnabled = {(unChannels & ColorChannel_Red) != 0,
                            (unChannels & ColorChannel_Green) != 0,
                            (unChannels & ColorChannel_Blue) != 0},
        .bMotionSmoothing = IsMotionSmoothingActive(),
        .unMotionVectorDebugMode = controls.unMotionVectorDebugMode,
        .bOpticalFlowDisabled = controls.bOpticalFlowDisabled,
        .unOpticalFlowQuality = controls.unOpticalFlowQuality,
    };
}

// Moves the brightness by 0.02 a call, so a full change between 0 and 1 takes about 50 calls. If
// the headset lacks the property or denies night mode, the brightness stays as it is.
void CHmdDistort::UpdateNightMode() {
    if (!ReadDeviceProperty<bool>(Prop_DisplayAllowNightMode_Bool).value_or(false))
        return;

    const auto pState = m_context.compositorState.Lock();
    // An end time that has passed becomes 0, which means that night mode is off. With an end of
    // 1000, the call at second 1000 still dims, and the one at 1001 clears the time and brightens.
    if (pState->nNightModeEndUnixTime < GetUnixTime())
        pState->nNightModeEndUnixTime = 0;
    const float flStep =
        pState->nNightModeEndUnixTime != 0 ? -k_flNightModeStep : k_flNightModeStep;
    std::atomic<float>& flBrightness = m_context.controls.flUserBrightness;
    // The clamp lets the steps go on at either end: 0.99 plus 0.02 becomes 1, not 1.01.
    flBrightness = std::clamp(flBrightness + flStep, 0.0f, 1.0f);
}

void CHmdDistort::Present(bool bWaitForGpuWork, RenderWaitMode eRenderWait,
                          PresentResult_t& result) {
    VR_TRACE_SCOPE("vr::CHmdDistort::Present", "%s", "");
    m_pDevice->Present({bWaitForGpuWork, eRenderWait, GetPresentFlags()}, &result);

    // Only now, since the frame's commands may have been waiting until the present.
    ApplyWindowRequests();
    m_capture.OnPresented(m_pDevice->GetComposition());
    ApplyPassRequests();
    // Counts this present. A due change of the refresh rate happens inside this call, and so
    // between two presents.
    m_refreshRate->OnPresented();
}

// The mode's number makes up the lower bits, and the half-rate bit is added when the process
// forced to interleave is the one with scene focus. A mode of 2 gives 0x402 then, and 2 otherwise.
uint32_t CHmdDistort::GetPresentFlags() const {
    const auto unFlags = static_cast<uint32_t>(GetFrameSettings().eMotionSmoothing);
    const auto pState = m_context.compositorState.Lock();
    const bool bHalfRate = pState->unForceInterleavedOnProcessId == pState->unSceneFocusProcessId;
    return bHalfRate ? unFlags | k_unHalfRatePresentFlag : unFlags;
}

void CHmdDistort::SetOutputOn(bool bOn) {
    // In debug mode the output is a desktop window, which must not take over the screen.
    if (!m_context.bDebug)
        m_pDevice->SetSwapChainFullscreen(bOn);
}

void CHmdDistort::ApplyWindowRequests() {
    // Going back comes before coming forward, so that the output ends up on if both were asked for
    // since the last present.
    if (m_sendToBack.Take()) {
        SetOutputOn(false);
        m_context.compositorState.Lock()->unStateFlags &= ~CompositorState_OutputActive;
    }
    if (m_bringToFront.Take())
        SetOutputOn(true);

    CComposition& composition = m_pDevice->GetComposition();
    if (m_context.controls.mirrorChanged.Take()) {
        // Kept in a local because the call below gets a pointer into it; without a mirror window
        // it gets null.
        const std::optional<MirrorWindow_t> mirror = m_pWindow->GetMirrorWindowHandle();
        composition.CreateMirrorSwapChain(mirror ? &*mirror : nullptr,
                                          EMirrorMode(m_context.controls.nMirrorView.load()));
    }
    // The time is cleared before the resize, so that a size reported during the work sets a new
    // due time rather than being lost. The size is read only now, which gives the newest one of a
    // drag. If the mirror window has gone meanwhile, the request is dropped.
    if (const double flDue = m_flMirrorResizeTime; flDue != 0 && flDue <= GetSecondsSinceStart()) {
        m_flMirrorResizeTime = 0;
        if (const std::optional<MirrorWindow_t> mirror = m_pWindow->GetMirrorWindowHandle())
            composition.ResizeMirrorSwapChain(mirror->unWidth, mirror->unHeight);
    }
}

// Each flag is taken before its work is done, so a request raised during the work is met after the
// next present. Several raised between two presents are met by one pass.
void CHmdDistort::ApplyPassRequests() {
    if (m_preparePanelPipelines.Take())
        m_pDevice->GetComposition().PreparePanelPipelines();
    if (m_reloadMuraImage.Take())
        LoadMuraCorrection();
    if (m_context.controls.reloadShaders.Take())
        m_pDevice->ReloadShaders();
    if (m_context.controls.readFsrSettings.Take())
        m_pDevice->GetComposition().ReadFsrSettings();
    // Uses the achromatic setting as Init read it; a later change of that setting has no effect
    // until Init runs again.
    if (m_lensDistortionChanged.Take())
        m_pDevice->GetComposition().CreateDistortionSurfaces(m_bAchromaticDistortion);
}

// A failure is logged and goes no further, so neither Init nor a later reload stops for want of
// the image.
void CHmdDistort::LoadMuraCorrection() {
    std::string sError;
    m_pDevice->GetComposition().LoadMCImage(GetMuraFeather(), &sError);
    if (!sError.empty())
        LogWithLevel(LogLevel_Error, "%s", sError.c_str());
}

} // namespace vr
