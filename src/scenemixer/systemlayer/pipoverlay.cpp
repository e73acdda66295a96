/*
 * Shows the camera picture in an overlay attached to a controller. Init creates the overlay
 * hidden, ShowOnDevice places and shows it, and RunFrame then supplies the texture, opacity and
 * shade until Hide or lost tracking ends the show. The methods share one recursive mutex, so they
 * can call each other while holding it, and take the shared block's lock inside it for short
 * stretches. A zero m_ulOverlay means that there is no window, and the calls that would use it
 * return early.
 */
#include "scenemixer/systemlayer/pipoverlay.h"

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/systemlayer/cameraimage.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr char k_pchKey[] = "Tandril.TrackedCameraPIP";
constexpr float k_flWidthInMeters = 0.15f;
// How old the camera's newest frame may be and still count as live.
constexpr double k_flFreshSeconds = 0.2;
constexpr double k_flLostTrackingSeconds = 2;
/// On the controller's side away from the other hand, tilted up towards the eyes.
constexpr float k_flSideOffset = 0.12f;
constexpr float k_flTiltDegrees = 85;

float Clamp01(double flValue) {
    return static_cast<float>(std::clamp(flValue, 0.0, 1.0));
}

// A rotation about the device's X axis followed by an offset in metres. At 85 degrees c is about
// 0.09 and s about 1, so the window's up direction points almost along the device's negative Z.
HmdMatrix34_t MakeDeviceTransform(float flSide) {
    const float flRadians = k_flTiltDegrees * 3.14159265358979f / 180;
    const float c = std::cos(flRadians), s = std::sin(flRadians);
    return {{{1, 0, 0, flSide}, {0, c, s, -0.015f}, {0, -s, c, 0.09f}}};
}

} // namespace

bool CVRPIPOverlay::ReadShowOnController() {
    return vr_internal::VRSettings()->GetBool("camera", "enableCamera") &&
           vr_internal::VRSettings()->GetBool("camera", "showOnController");
}

bool CVRPIPOverlay::Init(ICameraStreamService* pCamera) {
    const std::scoped_lock lock(m_mutex);
    if (m_ulOverlay)
        return true;
    if (!vr_internal::VRSystem() || !pCamera || !pCamera->IsCameraReady(nullptr))
        return false;
    m_pCamera = pCamera;
    m_bShowOnController = ReadShowOnController();
    {
        // The braces release the block before SetVisible locks it again.
        const auto pState = m_sharedState.Lock();
        // The window of a compositor that this one replaces is taken over.
        if (SharedOverlay_CreateOrTakeOver(*pState, k_pchKey, "PIP", m_ulOverlay) !=
                VROverlayError_None ||
            !pState->GetOverlay(m_ulOverlay)) {
            m_ulOverlay = 0;
            return false;
        }
        VRTextureBounds_t crop{};
        m_pCamera->GetCameraTexture(true, &crop);
        pState->overlayKeys[*GetOverlaySlot(m_ulOverlay)].textureBounds = crop;
        pState->GetOverlay(m_ulOverlay)->fWidthInMeters = k_flWidthInMeters;
    }
    m_textureBounds = ReadShownCameraImageBounds();
    return SetVisible(false);
}

bool CVRPIPOverlay::SetVisible(bool bShow) {
    const std::scoped_lock lock(m_mutex);
    if (!m_ulOverlay)
        return false;
    // A show can be refused by the setting or by an idle headset; neither stands in the way of
    // hiding.
    if (bShow && (!m_bShowOnController ||
                  vr_internal::VRSystem()->GetTrackedDeviceActivityLevel(
                      k_unTrackedDeviceIndex_Hmd) != DeviceActivityLevel_UserInteraction))
        return false;
    const auto pState = m_sharedState.Lock();
    SystemLayerOverlay_t* pOverlay = pState->GetOverlay(m_ulOverlay);
    if (!pOverlay)
        return false;
    if (bShow) {
        pOverlay->ucStateBits |= OverlayState_Shown;
        return true;
    }
    pOverlay->ucStateBits &= ~OverlayState_Shown;
    pOverlay->fColor = {1, 1, 1};
    pOverlay->fAlpha = 0;
    // Zero means "not yet" for all three times, so the next show starts its fade from the
    // beginning.
    m_flLastFreshTime = m_flStartTime = m_flLastTrackedTime = 0;
    return true;
}

void CVRPIPOverlay::ShowOnDevice(TrackedDeviceIndex_t unDevice) {
    const std::scoped_lock lock(m_mutex);
    if (!m_ulOverlay)
        return;
    // Remembered before any check, so that ShowOnActivatingDevice or a settings change can try
    // this device again after a refused show.
    m_unDevice = unDevice;
    if (unDevice == k_unTrackedDeviceIndex_Hmd || unDevice == k_unTrackedDeviceIndexInvalid)
        return;
    // The left hand gets +0.12 m; the right hand, or a device without a role, gets -0.12 m.
    const bool bLeft = vr_internal::VRSystem()->GetControllerRoleForTrackedDeviceIndex(unDevice) ==
                       TrackedControllerRole_LeftHand;
    // The lock is a temporary that ends with this statement, before SetVisible takes its own.
    SetOverlayTransformTrackedDeviceRelative(
        *m_sharedState.Lock(), m_ulOverlay, unDevice,
        MakeDeviceTransform(bLeft ? k_flSideOffset : -k_flSideOffset));
    if (SetVisible(true))
        m_stream.Want(m_pCamera, true);
}

void CVRPIPOverlay::ShowOnActivatingDevice() {
    const std::scoped_lock lock(m_mutex);
    ShowOnDevice(m_unDevice);
}

void CVRPIPOverlay::Hide() {
    const std::scoped_lock lock(m_mutex);
    if (!m_ulOverlay)
        return;
    SetVisible(false);
    m_stream.Want(m_pCamera, false);
}

void CVRPIPOverlay::OnCameraSettingsChanged() {
    const std::scoped_lock lock(m_mutex);
    const bool bShow = ReadShowOnController();
    // The exchange stores the new value first, because SetVisible, reached through ShowOnDevice,
    // reads the member.
    if (bShow == std::exchange(m_bShowOnController, bShow))
        return;
    if (bShow)
        ShowOnDevice(m_unDevice);
    else
        Hide();
}

void CVRPIPOverlay::RunFrame() {
    VR_TRACE_SCOPE("CVRPIPOverlay::RunFrame", "%s", "");
    const std::scoped_lock lock(m_mutex);
    if (!m_ulOverlay)
        return;
    if (const auto pState = m_sharedState.Lock();
        !pState->GetOverlay(m_ulOverlay) ||
        !(pState->GetOverlay(m_ulOverlay)->ucStateBits & OverlayState_Shown))
        return;
    // A stream that was refused at the show, as by a server too slow to answer, is asked for
    // again while the window is shown.
    m_stream.Want(m_pCamera, true);

    bool bTracked = false;
    if (m_unDevice != k_unTrackedDeviceIndexInvalid) {
        std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
        vr_internal::VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0,
                                                                 poses.data(), poses.size());
        bTracked = m_unDevice < poses.size() && poses[m_unDevice].bPoseIsValid;
    }
    const double flNow = GetSecondsSinceStart();
    const double flLastFrame = m_pCamera->GetCameraLastFrameTime();
    // The start stays 0 until the camera reports a frame time, and t stays 0 with it.
    if (m_flStartTime == 0)
        m_flStartTime = flLastFrame;
    double t = 0;
    if (m_flStartTime != 0) {
        t = flNow - m_flStartTime;
        // With a start of 10.0, a newest frame at 10.2 and the time now 10.3, t is 0.3 and the
        // frame is fresh, as 10.3 is below 10.4.
        if (t != 0 && flNow <= flLastFrame + k_flFreshSeconds)
            m_flLastFreshTime = t;
    }
    // Until a first fresh frame has come, the overlay keeps the zero alpha that hiding gave it.
    if (m_flLastFreshTime != 0) {
        const SharedTextureHandle_t ulTexture = m_pCamera->GetCameraTexture(true, nullptr);
        const auto pState = m_sharedState.Lock();
        // Looked up again, since the block was unlocked after the check at the top.
        SystemLayerOverlay_t* pOverlay = pState->GetOverlay(m_ulOverlay);
        if (pOverlay && ulTexture) {
            // The camera writes its pictures into the same texture.
            if (const auto unSlot = pOverlay->FindFreeTextureSlot())
                pOverlay->SetTexture(*unSlot, ulTexture, m_textureBounds, true);
            // Opacity is 0 up to t = 0.1, a half at 0.35 and full from 0.6.
            pOverlay->fAlpha = Clamp01(2 * (t - 0.1));
            // Full brightness lasts 1.5 seconds after the last fresh frame, then falls to black
            // over one more second.
            const float flShade = 1 - Clamp01(t - m_flLastFreshTime - 1.5);
            pOverlay->fColor = {flShade, flShade, flShade};
        }
    }
    if (bTracked)
        m_flLastTrackedTime = t;
    // A device last tracked at t = 4 hides the window from t = 6 on. One not tracked since the
    // show leaves the time at 0 and does not trigger this.
    if (m_flLastTrackedTime != 0 && t >= m_flLastTrackedTime + k_flLostTrackingSeconds) {
        LogInfo("VRPIPOverlay: Lost tracking to activating device, hiding overlay.\n");
        Hide();
    }
}

void CVRPIPOverlay::Shutdown() {
    const std::scoped_lock lock(m_mutex);
    // The stream is given up while m_pCamera is still set.
    if (m_ulOverlay)
        m_stream.Want(m_pCamera, false);
    m_ulOverlay = 0;
    m_pCamera = nullptr;
}
