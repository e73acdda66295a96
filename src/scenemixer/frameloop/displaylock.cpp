#include "scenemixer/frameloop/displaylock.h"

#include "scenemixer/mirror/hmdwindow.h"

namespace {

constexpr vr::HmdColor_t k_transparent{};
constexpr vr::HmdColor_t k_outputInactiveColor{0.2f, 0, 0, 1};
constexpr vr::HmdColor_t k_workstationLockedColor{0, 0.3f, 0.2f, 1};
constexpr vr::HmdColor_t k_rotationOnlyColor{0.1f, 0.2f, 0.3f, 1};

constexpr float k_flTrackingRegainedSeconds = 1;
constexpr float k_flTrackingLostSeconds = 1.6f;

EDisplayLockMode GetMode(const FrameLoop_t& loop, bool bOutputActive,
                         const vr::TrackedDevicePose_t& head) {
    if (loop.output.GetWindow()->IsWorkstationLocked() &&
        !loop.output.GetFrameSettings().bAllowDisplayLockedMode) {
        return EDisplayLockMode::WorkstationLocked;
    }
    if (!bOutputActive && !loop.context.bDebug)
        return EDisplayLockMode::OutputInactive;
    if (head.bPoseIsValid && head.eTrackingResult == vr::TrackingResult_Running_OK)
        return EDisplayLockMode::Tracking;
    if (head.bPoseIsValid && head.eTrackingResult == vr::TrackingResult_Fallback_RotationOnly)
        return EDisplayLockMode::RotationOnly;
    return EDisplayLockMode::TrackingLost;
}

/// Covers everything at once, and then lets what the system draws show through again.
void CoverScene(const FrameLoop_t& loop, const vr::HmdColor_t& color) {
    loop.context.FadeToColor(0, color, FadeType_Scene);
    loop.context.FadeToColor(0, loop.GetUntrackedColor(), FadeType_Foreground);
    loop.context.FadeToColor(k_flTrackingLostSeconds, k_transparent, FadeType_Foreground);
}

void StartFades(const FrameLoop_t& loop, EDisplayLockMode ePrevious, EDisplayLockMode eMode) {
    switch (eMode) {
    case EDisplayLockMode::Tracking: {
        const float flSeconds =
            ePrevious == EDisplayLockMode::OutputInactive ? 0 : k_flTrackingRegainedSeconds;
        loop.context.FadeToColor(flSeconds, k_transparent, FadeType_Foreground);
        return loop.context.FadeToColor(flSeconds, k_transparent, FadeType_Scene);
    }
    case EDisplayLockMode::TrackingLost:
        return CoverScene(loop, loop.GetUntrackedColor());
    case EDisplayLockMode::RotationOnly:
        return CoverScene(loop, k_rotationOnlyColor);
    case EDisplayLockMode::OutputInactive:
        return loop.context.FadeToColor(0, k_outputInactiveColor, FadeType_Foreground);
    case EDisplayLockMode::WorkstationLocked:
        return loop.context.FadeToColor(0, k_workstationLockedColor, FadeType_Foreground);
    }
}

} // namespace

std::optional<EDisplayLockMode> SettleDisplayLockMode(const FrameLoop_t& loop, bool bOutputActive,
                                                      vr::TrackedDevicePose_t& head) {
    if (loop.IsWaitingForSceneGraph())
        return std::nullopt;

    const EDisplayLockMode eMode = GetMode(loop, bOutputActive, head);
    if (eMode == EDisplayLockMode::WorkstationLocked || eMode == EDisplayLockMode::OutputInactive) {
        head.bPoseIsValid = false;
        head.eTrackingResult = vr::TrackingResult_Uninitialized;
    }

    // Both the render and the signal thread settle it: one of them sees each change, and sends its
    // fades before the other may send those of the next. Sent the other way round, the fades of
    // the older change would stay on, such as the cover of a loss of tracking that has ended.
    if (loop.context.eDisplayLockMode.load() == eMode)
        return eMode;
    const std::scoped_lock lock(loop.context.displayLockMutex);
    const EDisplayLockMode ePrevious = loop.context.eDisplayLockMode.exchange(eMode);
    if (eMode != ePrevious && loop.context.bForceFadeOnBadTracking)
        StartFades(loop, ePrevious, eMode);
    return eMode;
}
