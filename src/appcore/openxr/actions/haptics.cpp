/*
 * Serves the OpenXR calls that start and stop haptic feedback by sending a single vibration to the
 * input system. Both look up the session, have FindHapticAction check the action, and end in
 * Vibrate. Starting needs a focused session, stopping does not.
 */
#include "appcore/openxr/actions/sessioninput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "vrcommon/context/interfacecontext.h"

namespace {

constexpr float k_flDefaultSeconds = 0.25f;
constexpr float k_flDefaultFrequency = 200;

// pAction is already set when the type or attachment check fails, so the result decides whether it
// may be used.
XrResult FindHapticAction(CQxrSession& session, const XrHapticActionInfo* pInfo,
                          const CQxrAction*& pAction) {
    QXR_VALIDATE(IsValidStructure(pInfo));
    QXR_REQUIRE(CQxrAction, action, pInfo->action);
    pAction = &action;
    if (action.GetType() != XR_ACTION_TYPE_VIBRATION_OUTPUT)
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    return session.GetInput().IsActionSetAttached(action.GetSet())
               ? XR_SUCCESS
               : XR_ERROR_ACTIONSET_NOT_ATTACHED;
}

XrResult Vibrate(CQxrSession& session, const CQxrAction& action, XrPath ulDevice, float flSeconds,
                 float flFrequency, float flAmplitude) {
    QXR_TRY(session.GetInput().CheckSubactionPath(action, ulDevice));
    // The 0 is the delay, so the vibration starts at once.
    const vr::EVRInputError eError = vr_internal::VRInput()->TriggerHapticVibrationAction(
        action.GetName().ulInputHandle, 0, flSeconds, flFrequency, flAmplitude, ulDevice);
    // The input system learns of the action a moment after it is attached.
    return eError == vr::VRInputError_InvalidHandle ? XR_SUCCESS : ToXrResult(eError);
}

} // namespace

XrResult qxr_xrApplyHapticFeedback(XrSession hSession, const XrHapticActionInfo* pInfo,
                                   const XrHapticBaseHeader* pFeedback) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    const CQxrAction* pAction;
    QXR_TRY(FindHapticAction(session, pInfo, pAction));
    // A wrong action is reported even without focus, as it was checked above. The vibration itself
    // is validated only once the session has focus.
    if (session.GetState() != XR_SESSION_STATE_FOCUSED)
        return XR_SESSION_NOT_FOCUSED;

    const auto* pVibration = FindInChain<XrHapticVibration>(static_cast<const void*>(pFeedback));
    // The minimum duration is a special value, not a length, and becomes 0.25 s; 50,000,000 ns
    // becomes 0.05 s. An unspecified frequency becomes 200. An amplitude of 1.5 is cut to 1, and a
    // negative one or a NaN fails the comparison and becomes 0.
    QXR_VALIDATE(pVibration && pVibration->duration >= XR_MIN_HAPTIC_DURATION &&
                 pVibration->frequency >= 0);
    return Vibrate(session, *pAction, pInfo->subactionPath,
                   pVibration->duration == XR_MIN_HAPTIC_DURATION
                       ? k_flDefaultSeconds
                       : float(pVibration->duration * 1e-9),
                   pVibration->frequency == XR_FREQUENCY_UNSPECIFIED ? k_flDefaultFrequency
                                                                     : pVibration->frequency,
                   pVibration->amplitude > 0 ? std::min(pVibration->amplitude, 1.0f) : 0);
}

XrResult qxr_xrStopHapticFeedback(XrSession hSession, const XrHapticActionInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    const CQxrAction* pAction;
    QXR_TRY(FindHapticAction(session, pInfo, pAction));
    // A vibration without amplitude takes the place of the one under way.
    return Vibrate(session, *pAction, pInfo->subactionPath, k_flDefaultSeconds, 0, 0);
}
