/*
 * Runs a session without a display: it walks through the states up to focused at the start, then
 * hands out display times without waiting.
 */
#include "appcore/openxr/backends/headless.h"

#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/session/session.h"

// OpenXR lets a session reach focused only through synchronized and visible, so each state is
// entered in turn under one lock.
void CQxrCompositorHeadless::OnSessionBegin() {
    const auto lock = m_session.LockState();
    for (const XrSessionState eState :
         {XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED})
        m_session.TransitionState(eState);
}

XrResult CQxrCompositorHeadless::WaitFrame(CFrameData& frame, const CFrameData& previous,
                                           XrFrameState& state) {
    // A time that the application can locate spaces for.
    state.predictedDisplayPeriod = GetDisplayPeriod();
    // Calls may follow each other faster than the display period, and FollowPrediction still gives
    // each frame a later time than the last.
    state.predictedDisplayTime =
        FollowPrediction(GetXrTimeNow() + state.predictedDisplayPeriod, previous);
    state.shouldRender = false;
    frame.nPredictedDisplayTime = state.predictedDisplayTime;
    return XR_SUCCESS;
}
