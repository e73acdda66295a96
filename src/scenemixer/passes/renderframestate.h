#pragma once

#include "tandril/internal/trackingrecords.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/sharedstate/compositorstate.h"

enum class EHeadTrackingState : int32_t { Lost = 0, RotationOnly = 1, Running = 2 };

/// Where everything is in one frame of the compositor, and how much of the scene shows.
/// Poses are in standing space.
struct RenderFrameState {
    struct Eye_t {
        vr::HmdMatrix44_t matEyeToHead = k_identityMatrix44;
        /// Of the lens, relative to the eye that applications render for.
        vr::HmdMatrix33_t matRotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    };

    EHeadTrackingState eHeadTracking = EHeadTrackingState::Lost;
    EDisplayLockMode eDisplayLockMode = EDisplayLockMode::Tracking;
    double flTargetDisplayTime = 0;

    /// The scene application's origin, and where that is in standing space.
    vr::ETrackingUniverseOrigin eTrackingOrigin = vr::TrackingUniverseStanding;
    vr::HmdMatrix34_t xfStandingFromTracking = k_identityMatrix34;
    vr::HmdMatrix34_t xfStandingFromRaw = k_identityMatrix34;

    vr::HmdMatrix34_t xfHead = k_identityMatrix34;
    PerDevice_t<vr::HmdMatrix34_t> devicePoses{};
    PerDevice_t<bool> devicePosesValid{};
    PerEye_t<Eye_t> eyes;
    vr::EyeGazeSample_t gaze{}; ///< Its time is the sample's id; 0 for no gaze.

    // The application's frame.
    bool bHasTexture = false;
    uint32_t unSceneProcessId = 0;
    uint32_t unVisibleSceneProcessId = 0; ///< 0 while nothing of the scene shows.
    uint32_t unSceneAppId = 0;
    bool bSceneUnresponsive = false;

    float flSceneVisibility = 0; ///< 0 to 1; the background shows through the rest.
    bool bSharpening = false;

    // Linear colours, each covering what lies under it by its alpha.
    vr::HmdColor_t viewFade{};        ///< Over everything: fade type 0.
    vr::HmdColor_t sceneFade{};       ///< Over the scene: fade type 1.
    vr::HmdColor_t backgroundColor{}; ///< Behind the scene: fade type 2.
};
