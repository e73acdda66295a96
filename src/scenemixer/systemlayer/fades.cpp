/*
 * Turns fade requests from the mailbox into animated values, and those into numbers in the system
 * layer's block. Requests only set targets, for the scene's alpha and for colour layers kept by
 * type and process; Step then moves the alpha, while Publish moves the colours and writes both
 * out. One mutex guards these values, and the handlers let go of it before they lock the
 * compositor's state.
 */
#include "scenemixer/systemlayer/fades.h"

#include "vrcommon/math/color.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <algorithm>

namespace {

constexpr float k_flBackgroundFadeSeconds = 1;
constexpr float k_flCancelSeconds = 0.5f;

float GetUnitValue(const Json::Value& message, const char* pchKey) {
    return std::clamp(JsonGetFloat(message, pchKey), 0.0f, 1.0f);
}

} // namespace

void CFades::RegisterHandlers(CVRMailbox& mailbox) {
    mailbox.RegisterHandler("fade_to_color", std::bind_front(&CFades::OnFadeToColor, this));
    mailbox.RegisterHandler("fade_grid", std::bind_front(&CFades::OnFadeGrid, this));
    mailbox.RegisterHandler("set_scene_alpha_target", [this](const Json::Value& message) {
        SetSceneAlpha(GetUnitValue(message, "target"), 0);
    });
    mailbox.RegisterHandler("set_background", [this](const Json::Value& message) {
        if (const auto color = ParseHtmlColor(JsonGetString(message, "html_color"))) {
            // The layer belongs to this process and not to the sender, so the background outlasts
            // a sender that quits.
            SetAnimatedColor(FadeType_Background, ProcessGetCurrentId(), k_flBackgroundFadeSeconds,
                             *color);
        }
    });
}

void CFades::OnFadeToColor(const Json::Value& message) {
    const uint32_t unType = JsonGetUint32(message, "fade_type", FadeType_Scene);
    // The type becomes an array index, with FadeType_Background the highest that passes.
    if (unType >= m_animatedColors.size()) {
        LogWithLevel(LogLevel_Warning, "Ignoring fade_to_color with fade_type %u\n", unType);
        return;
    }
    const vr::HmdColor_t color{GetUnitValue(message, "red"), GetUnitValue(message, "green"),
                               GetUnitValue(message, "blue"), GetUnitValue(message, "alpha")};
    const uint32_t unProcessId = JsonGetUint32(message, "pid");
    const float flSeconds = JsonGetFloat(message, "seconds");
    SetAnimatedColor(static_cast<EFadeType>(unType), unProcessId, flSeconds, color);

    const auto pState = m_compositorState.Lock();
    // Only a fully opaque colour from the focused scene process sets an end time: asked for at 40
    // s with 2 seconds to run, it gives 42.
    if (color.a >= 1 && unProcessId == pState->unSceneFocusProcessId)
        pState->flOpaqueFadeEndTime = GetSecondsSinceStart() + flSeconds;
}

void CFades::OnFadeGrid(const Json::Value& message) {
    const bool bGridIn = JsonGetBool(message, "fade_grid_in");
    SetSceneAlpha(bGridIn ? 0 : 1, JsonGetFloat(message, "seconds"));

    // A scene application shows the grid while it loads.
    const auto pState = m_compositorState.Lock();
    // The alpha above follows any sender, but the loading state follows the focused scene process
    // alone.
    if (JsonGetUint32(message, "pid") != pState->unSceneFocusProcessId)
        return;
    // Tested before the flag is set below, so a second fade-in during the same load is not counted
    // again.
    if (bGridIn && !(pState->unStateFlags & CompositorState_SceneLoading))
        ++pState->stats.unNumLoading;
    if (bGridIn)
        pState->unStateFlags |= CompositorState_SceneLoading;
    else
        pState->unStateFlags &= ~CompositorState_SceneLoading;
    pState->unFadeGridProcessId = pState->unSceneFocusProcessId;
}

void CFades::SetSceneAlpha(float flTarget, float flSeconds) {
    const std::scoped_lock lock(m_animationLock);
    m_sceneAlpha.SetTarget(flTarget, flSeconds);
}

void CFades::SetAnimatedColor(EFadeType eType, uint32_t unProcessId, float flSeconds,
                              const vr::HmdColor_t& color) {
    const std::scoped_lock lock(m_animationLock);
    m_animatedColors[eType].SetAnimatedColor(unProcessId, GetSecondsSinceStart(), flSeconds, color);
}

void CFades::CancelColors(uint32_t unProcessId) {
    // The target is all zeroes, alpha included, so the layers fade to nothing over half a second
    // instead of vanishing at once.
    for (const EFadeType eType : {FadeType_Foreground, FadeType_Scene, FadeType_Background})
        SetAnimatedColor(eType, unProcessId, k_flCancelSeconds, {});
}

bool CFades::IsFadingToColor(uint32_t unProcessId) const {
    const std::scoped_lock lock(m_animationLock);
    return std::ranges::any_of(m_animatedColors, [=](const CAnimatedColors& colors) {
        return colors.HasLayer(unProcessId);
    });
}

void CFades::Step(double flNow) {
    const std::scoped_lock lock(m_animationLock);
    // Times of 10.00 and then 10.25 give a step of 0.25, as the exchange returns the old time
    // while storing the new one.
    m_sceneAlpha.Step(static_cast<float>(flNow - std::exchange(m_flLastStepTime, flNow)));
}

void CFades::Publish(SystemLayerSharedState_t& state, double flNow) {
    const std::scoped_lock lock(m_animationLock);
    // The block holds the fade, which is the complement of the alpha: an alpha of 0.25 is
    // published as 0.75.
    state.flSceneFade = std::clamp(1 - m_sceneAlpha.flCurrent, 0.0f, 1.0f);
    state.flSceneFadeTarget = 1 - m_sceneAlpha.flTarget;
    for (size_t i = 0; i < m_animatedColors.size(); ++i) {
        m_animatedColors[i].Step(flNow);
        state.colorLayers[i] = m_animatedColors[i].CompositeAnimatedColors();
    }
}
