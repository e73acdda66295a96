#pragma once

#include "scenemixer/systemlayer/animation.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <mutex>

/// How much of the scene shows, and the colours over and behind it. Any thread may call.
class CFades {
public:
    explicit CFades(const CSharedBlock<CompositorSharedState_t>& compositorState)
        : m_compositorState(compositorState) {}

    void RegisterHandlers(CVRMailbox& mailbox);

    void SetAnimatedColor(EFadeType eType, uint32_t unProcessId, float flSeconds,
                          const vr::HmdColor_t& color);
    /// Fades out whatever colours the process has asked for.
    void CancelColors(uint32_t unProcessId);
    bool IsFadingToColor(uint32_t unProcessId) const;

    /// Moves the scene's alpha on.
    void Step(double flNow);
    /// Moves the colours on, and writes all into the block.
    void Publish(SystemLayerSharedState_t& state, double flNow);

private:
    void OnFadeToColor(const Json::Value& message);
    void OnFadeGrid(const Json::Value& message);
    void SetSceneAlpha(float flTarget, float flSeconds);

    const CSharedBlock<CompositorSharedState_t>& m_compositorState;

    mutable std::mutex m_animationLock; ///< Nothing else is locked while it is held.
    AnimatedValue_t m_sceneAlpha;
    double m_flLastStepTime = 0;
    std::array<CAnimatedColors, FadeType_Background + 1> m_animatedColors;
};
