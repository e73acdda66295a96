#pragma once

#include "tandril/geometry.h"

#include <optional>

/// The least that a scene is faded to while its application lives.
inline constexpr float k_flMinSceneAlpha = 0.01f;

/// How much of a frame may stay visible now that the head has moved on from the pose that it was
/// rendered for: all of it within 3 cm and 20 degrees, and next to none beyond 10 cm or 40.
float GetStalledSceneAlpha(const vr::HmdMatrix34_t& renderedHead, const vr::HmdMatrix34_t& head);

/// Fades the last frame of a stalled application: out at once, and back in only after a pause.
class CStalledSceneFade {
public:
    /// The scene's alpha for the frame of the cycle at flNow (seconds). The fade goes by the time
    /// since the step before, since on a busy machine cycles come far apart; a first step, or one
    /// after Stop, counts as one frame interval.
    float Step(float flAlpha, float flWantedAlpha, double flNow, float flFrameInterval);
    /// The scene no longer stalls, so the next step begins a new fade.
    void Stop() { m_flLastStepTime.reset(); }

private:
    float m_flHold = 0;
    std::optional<double> m_flLastStepTime;
};
