/*
 * Holds what the back-ends share: limits on predicted display times and the moves between session
 * states. OnFrameEnded takes a session from ready up to visible as frames arrive, while
 * UpdateSessionState handles later changes, including focus. Both hold the session's state lock
 * from reading the state to changing it.
 */
#include "appcore/openxr/backends/compositor.h"

#include "appcore/core/clientobjects.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"
#include "vrcommon/sharedstate/systembehavior.h"
#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

namespace {

/// Beyond every frame's lead on its display, at any refresh rate and throttling.
constexpr XrDuration k_nFarthestPrediction = 1'000'000'000;

// Call this with the state lock held and the session visible or focused. It does not check for
// other states, and would move those straight to visible or focused.
void UpdateFocus(CQxrSession& session) {
    const bool bWasFocused = session.GetState() == XR_SESSION_STATE_FOCUSED;
    const bool bFocused = vr_internal::AppCoreInternal()->IsInputAllowed(k_unInputFocusFlags);
    if (bFocused == bWasFocused)
        return;
    LogInfo("[OpenXR] Focused/Visible transition conditions: %d %d", bWasFocused, bFocused);
    session.TransitionState(bFocused ? XR_SESSION_STATE_FOCUSED : XR_SESSION_STATE_VISIBLE);
}

} // namespace

// The upper limit is applied first and the lower one last, so rising times win. With now at 5 s
// and the previous frame at 5.02 s, a prediction of 9 s becomes 6 s, and one of 5.01 s becomes
// 5.02 s plus 1 ns.
XrTime CQxrCompositor::FollowPrediction(XrTime nPredicted, const CFrameData& previous) {
    // The previous frame's was held so too: times keep rising, as xrEndFrame requires.
    return std::max(std::min(nPredicted, GetXrTimeNow() + k_nFarthestPrediction),
                    previous.nPredictedDisplayTime + 1);
}

XrResult CQxrCompositor::BeginSession(XrViewConfigurationType eType) {
    return m_session.GetInstance().CheckViewConfigurationType(eType);
}

void CQxrCompositor::UpdateSessionState() {
    const bool bPauseWhenIdle =
        vr_internal::VRSettings()->GetBool("power", "pauseCompositorOnStandby");
    const EDeviceActivityLevel eActivity = GetHeadsetActivityLevel();
    const bool bPaused = bPauseWhenIdle && eActivity != DeviceActivityLevel_UserInteraction;
    const bool bMayRender = CQxrInstance::GetClientObjects().sceneMixer.MayRenderScene();

    const auto lock = m_session.LockState();
    // A session that becomes visible here can gain focus only at a later call, because the focus
    // check is in the other branch.
    if (m_session.GetState() == XR_SESSION_STATE_SYNCHRONIZED && !bPaused && bMayRender) {
        LogInfo("[OpenXR] Visible transition conditions: %d %d", eActivity, bPauseWhenIdle);
        m_session.TransitionState(XR_SESSION_STATE_VISIBLE);
    } else if (m_session.IsInState({XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED})) {
        UpdateFocus(m_session);
        if (bPaused)
            LogInfo("[OpenXR] Synchronized transition conditions: %d %d", eActivity,
                    bPauseWhenIdle);
        if (bPaused || !bMayRender)
            m_session.StepToSynchronized();
    }
}

void CQxrCompositor::OnFrameEnded(bool bMayRender) {
    const auto lock = m_session.LockState();
    if (m_session.GetState() == XR_SESSION_STATE_READY)
        m_session.TransitionState(XR_SESSION_STATE_SYNCHRONIZED);
    // The state is read again, so a session that was ready can pass through synchronized to
    // visible in one call. User activity is required here whatever the standby setting says.
    if (m_session.GetState() == XR_SESSION_STATE_SYNCHRONIZED && bMayRender &&
        GetHeadsetActivityLevel() == DeviceActivityLevel_UserInteraction)
        m_session.TransitionState(XR_SESSION_STATE_VISIBLE);
}
