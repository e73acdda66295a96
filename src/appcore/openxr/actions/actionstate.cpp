/*
 * Answers queries for action states, and for the sources bound to an action and their names. The
 * four state calls share one template, which goes through a cache in the session's input before
 * the input system is read. A state is read at most once per sync for each action and subaction
 * path, so repeated queries between two syncs agree. Lack of focus, of a sync or of an active
 * device gives an inactive state with success, while misuse of actions or paths gives an error.
 */
#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/actions/sessioninput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/session/session.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

#include <utility>

using namespace vr;

namespace {

using ActionState_t = CQxrSessionInput::ActionState_t;

/// An action is inactive once the device behind it is switched off.
template <class Data>
ActionState_t MakeState(EVRInputError eError, const Data& data, XrVector2f value = {},
                        bool bChanged = false, float flUpdateTime = 0) {
    // The device is looked up only if the read succeeded and the action is active. An invalid
    // handle here is the input system's, not the application's XrAction, so it counts as inactive
    // and not as an error.
    if (eError || !data.bActive ||
        !vr_internal::VRSystem()->IsTrackedDeviceConnected(GetOriginDevice(data.ulActiveOrigin)))
        return {.eResult = eError == VRInputError_InvalidHandle ? XR_SUCCESS : ToXrResult(eError)};
    // The update time is an offset from the current input frame: a frame at 12.5 s and an offset
    // of -0.2 s give a change at 12.3 s.
    return {XR_SUCCESS, true, bChanged, value,
            SecondsSinceStartToXrTime(vr_internal::VRInputInternal()->CurrentInputFrameTime() +
                                      flUpdateTime)};
}

ActionState_t ReadActionState(const CQxrAction& action, XrPath ulDevice) {
    IVRInput& input = *vr_internal::VRInput();
    const VRActionHandle_t ulAction = action.GetName().ulInputHandle;
    if (action.GetType() == XR_ACTION_TYPE_BOOLEAN_INPUT) {
        // Zeroed because its fields are passed to MakeState before the error is looked at there.
        // The same holds for the analog data below.
        DigitalActionData_t data{};
        const EVRInputError eError =
            input.GetDigitalActionData(ulAction, &data, sizeof(data), ulDevice);
        return MakeState(eError, data, {float(data.bState), 0}, data.bChanged, data.flUpdateTime);
    }
    if (action.GetType() == XR_ACTION_TYPE_POSE_INPUT) {
        // Stays None if the query fails, and the action is then read as an ordinary pose.
        EInputActionType eType = InputActionType_None;
        vr_internal::VRInputInternal()->GetInputActionType(ulAction, &eType);
        EyeTrackingData_t gaze{};
        // An active gaze needs no device check and carries no value. If the gaze is inactive or
        // fails, the pose read below still gets its chance.
        if (eType == InputActionType_EyeTracking &&
            input.GetEyeTrackingDataRelativeToNow(ulAction, TrackingUniverseRaw, 0, &gaze,
                                                  sizeof(gaze)) == VRInputError_None &&
            gaze.bActive)
            return {.bActive = true};
        PoseActionData_t data{};
        const EVRInputError eError = input.GetPoseActionDataRelativeToNow(
            ulAction, TrackingUniverseRaw, 0, &data, sizeof(data), ulDevice);
        // A binding of another kind is reported as an inactive pose, since WrongType would
        // otherwise become a type mismatch error although the application asked for the right
        // type.
        return MakeState(eError == VRInputError_WrongType ? VRInputError_NoData : eError, data);
    }
    AnalogActionData_t data{};
    const EVRInputError eError = input.GetAnalogActionData(ulAction, &data, sizeof(data), ulDevice);
    // A float action ignores movement in y: deltas of 0 and 0.3 count as a change for a vector2
    // but not for a float.
    const bool bVector = action.GetType() == XR_ACTION_TYPE_VECTOR2F_INPUT;
    return MakeState(eError, data, {data.x, data.y},
                     data.flDeltaX != 0 || (bVector && data.flDeltaY != 0), data.flUpdateTime);
}

template <class State>
XrResult GetActionState(XrSession hSession, const XrActionStateGetInfo* pInfo, XrActionType eType,
                        State* pState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // The output is checked too, since the caller must have filled in its structure header. On any
    // error, its remaining fields are left unwritten.
    QXR_VALIDATE(IsValidStructure(pInfo) && IsValidStructure(pState));
    QXR_REQUIRE(CQxrAction, action, pInfo->action);
    const ActionState_t state =
        session.GetInput().ReadCachedActionState(action, pInfo->subactionPath, eType);
    QXR_TRY(state.eResult);

    pState->isActive = state.bActive;
    // A pose state has just the active flag; the pose itself comes from an action space. Booleans
    // travel as 0 or 1 in value.x and convert back without loss.
    if constexpr (!std::is_same_v<State, XrActionStatePose>) {
        if constexpr (std::is_same_v<State, XrActionStateVector2f>)
            pState->currentState = state.value;
        else
            pState->currentState = state.value.x;
        pState->changedSinceLastSync = state.bChanged;
        pState->lastChangeTime = state.nLastChangeTime;
    }
    return XR_SUCCESS;
}

} // namespace

ActionState_t CQxrSessionInput::ReadCachedActionState(const CQxrAction& action,
                                                      XrPath ulSubactionPath, XrActionType eType) {
    // These checks come before the focus test, so misuse is reported even while the session is out
    // of focus.
    if (action.GetType() != eType)
        return {XR_ERROR_ACTION_TYPE_MISMATCH};
    if (!IsActionSetAttached(action.GetSet()))
        return {XR_ERROR_ACTIONSET_NOT_ATTACHED};
    if (const XrResult eResult = CheckSubactionPath(action, ulSubactionPath))
        return {eResult};
    // Returns without touching the cache, so an entry cannot be marked as read for this sync while
    // there was no focus.
    if (m_session.GetState() != XR_SESSION_STATE_FOCUSED || !m_bSynced)
        return {};

    const std::lock_guard lock(m_stateMutex);
    // The key holds the action's address. That is sound because a destroyed action is merely
    // retired and its object lives on with the instance, so the address is not reused.
    CachedState_t& cached = m_states[{&action, ulSubactionPath}];
    // Stores the current sync number and compares the old one in a single step. With m_ulSyncs at
    // 7, an entry at 6 is read again and becomes 7; the next query finds 7 and returns the stored
    // state. The lock is held across the read, so a second thread waits for the result.
    if (std::exchange(cached.ulSync, m_ulSyncs) != m_ulSyncs)
        cached.state = ReadActionState(action, ulSubactionPath);
    return cached.state;
}

XrResult qxr_xrGetActionStateBoolean(XrSession hSession, const XrActionStateGetInfo* pInfo,
                                     XrActionStateBoolean* pState) {
    return GetActionState(hSession, pInfo, XR_ACTION_TYPE_BOOLEAN_INPUT, pState);
}

XrResult qxr_xrGetActionStateFloat(XrSession hSession, const XrActionStateGetInfo* pInfo,
                                   XrActionStateFloat* pState) {
    return GetActionState(hSession, pInfo, XR_ACTION_TYPE_FLOAT_INPUT, pState);
}

XrResult qxr_xrGetActionStateVector2f(XrSession hSession, const XrActionStateGetInfo* pInfo,
                                      XrActionStateVector2f* pState) {
    return GetActionState(hSession, pInfo, XR_ACTION_TYPE_VECTOR2F_INPUT, pState);
}

XrResult qxr_xrGetActionStatePose(XrSession hSession, const XrActionStateGetInfo* pInfo,
                                  XrActionStatePose* pState) {
    return GetActionState(hSession, pInfo, XR_ACTION_TYPE_POSE_INPUT, pState);
}

XrResult qxr_xrEnumerateBoundSourcesForAction(XrSession hSession,
                                              const XrBoundSourcesForActionEnumerateInfo* pInfo,
                                              uint32_t unCapacity, uint32_t* punCount,
                                              XrPath* pulSources) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo));
    QXR_REQUIRE(CQxrAction, action, pInfo->action);
    if (!action.GetSet().WasAttached())
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;

    // Zero-filled, because the first 0 marks the end of the list: {5, 9, 0, ...} gives two
    // sources. If all 256 are used, the search stops at the end of the array.
    std::array<VRInputValueHandle_t, 256> origins{};
    const EVRInputError eError = vr_internal::VRInput()->GetActionOrigins(
        action.GetSet().GetName().ulInputHandle, action.GetName().ulInputHandle, origins.data(),
        origins.size());
    // Too many origins is a failure, as a cut-off list would look complete. Other errors give an
    // empty list and success.
    if (eError == VRInputError_BufferTooSmall)
        return XR_ERROR_RUNTIME_FAILURE;
    return Enumerate(
        std::span(origins.begin(), eError ? origins.begin() : std::ranges::find(origins, 0u)),
        unCapacity, punCount, pulSources);
}

XrResult qxr_xrGetInputSourceLocalizedName(XrSession hSession,
                                           const XrInputSourceLocalizedNameGetInfo* pInfo,
                                           uint32_t unCapacity, uint32_t* punCount,
                                           char* pchBuffer) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo));
    // A path with no text is one the instance does not know.
    if (session.GetInstance().GetInput().GetText(pInfo->sourcePath).empty())
        return XR_ERROR_PATH_INVALID;
    if (!session.GetInput().HasAttachedSets())
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    // The input system has the same bits.
    const uint32_t unSections =
        pInfo->whichComponents & (XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT |
                                  XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT |
                                  XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT);
    // Unknown bits are dropped and do not fail the call by themselves. With the known bits being
    // 1, 2 and 4, a request of 9 goes on as 1, while 8 leaves nothing and is refused.
    QXR_VALIDATE(unSections != 0);

    // Starts out empty, so an origin for which no name is written gives an empty text. The source
    // path is itself the origin handle, matching what the enumeration above hands out.
    char rchName[1024] = "";
    vr_internal::VRInput()->GetOriginLocalizedName(pInfo->sourcePath, rchName, sizeof(rchName),
                                                   unSections);
    return EnumerateText(rchName, unCapacity, punCount, pchBuffer);
}
