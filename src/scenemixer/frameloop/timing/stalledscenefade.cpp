#include "scenemixer/frameloop/timing/stalledscenefade.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"

#include <algorithm>

namespace {

/// A point of the face, which moves when the head turns too.
constexpr vr::HmdVector3_t k_vWatchedPoint{{0, -0.1f, -0.1f}};

constexpr float k_flAlphaPerSecond = 4;
constexpr float k_flHoldAlpha = 0.4f; ///< The pause is as long as fading in by this much takes.

float FadeBetween(float flValue, float flVisible, float flHidden) {
    return std::clamp((flHidden - flValue) / (flHidden - flVisible), 0.0f, 1.0f);
}

} // namespace

float GetStalledSceneAlpha(const vr::HmdMatrix34_t& renderedHead, const vr::HmdMatrix34_t& head) {
    const float flMetres = Vector_Distance(Matrix34_TransformPoint(renderedHead, k_vWatchedPoint),
                                           Matrix34_TransformPoint(head, k_vWatchedPoint));
    const float flCosine =
        Vector_Dot(Matrix34_GetColumn(renderedHead, 2), Matrix34_GetColumn(head, 2));
    const float flDegrees = RadiansToDegrees(std::acos(std::clamp(flCosine, -1.0f, 1.0f)));

    // In this order, so that a pose that is no number hides the scene.
    return std::max(k_flMinSceneAlpha,
                    FadeBetween(flMetres, 0.03f, 0.1f) * FadeBetween(flDegrees, 20, 40));
}

float CStalledSceneFade::Step(float flAlpha, float flWantedAlpha, double flNow,
                              float flFrameInterval) {
    const double flSeconds = m_flLastStepTime ? flNow - *m_flLastStepTime : flFrameInterval;
    m_flLastStepTime = flNow;
    const float flStep = k_flAlphaPerSecond * static_cast<float>(std::max(flSeconds, 0.0));
    const bool bRising = flWantedAlpha >= std::min(flAlpha + flStep, 1.0f);
    m_flHold = bRising ? m_flHold - flStep : k_flHoldAlpha;
    return std::min({m_flHold < 0 ? flAlpha + flStep : flAlpha, flWantedAlpha, 1.0f});
}
