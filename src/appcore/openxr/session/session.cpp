/*
 * Runs the life of an application's session, from becoming the scene application to giving that
 * role back. Init leaves the session ready, Begin marks it running, RequestExit walks it down to
 * stopping, and End takes it to exiting. Each state change goes through TransitionState, which
 * stores the state and queues an event that tells the application. The entry points at the end
 * resolve the handle and pass the call on.
 */
#include "appcore/openxr/session/session.h"

#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/bindings/binding.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "tandril/internal/inputinternal.h"

namespace {

// The OpenXR list macro expands to one case per known state. A value outside that list falls out
// of the switch to the last return.
const char* SessionStateName(XrSessionState eState) {
    switch (eState) {
#define QXR_CASE(name, value)                                                                      \
    case name:                                                                                     \
        return #name;
        XR_LIST_ENUM_XrSessionState(QXR_CASE)
    }
    return "XR_SESSION_STATE_UNKNOWN";
}

} // namespace

CQxrSession::CQxrSession(CQxrInstance& instance, std::unique_ptr<IXrBinding> pBinding)
    : m_instance(instance), m_pBinding(std::move(pBinding)) {}

CQxrSession::~CQxrSession() {
    // Withdraws the state events that TransitionState queued under this handle, before the handle
    // goes away.
    m_instance.GetEvents().RemoveEventsForHandle(GetHandle());
    // The GPU may still be using what the session owns, so this precedes all release, also on the
    // early return below.
    m_pBinding->WaitForGpuIdle();
    // Not set if Init never ran or could not make the process the scene application. There is then
    // nothing to undo, and the back-end may even be null.
    if (!m_bSceneApplication)
        return;

    m_conformance.OnSessionDestroyed();
    vr_internal::VRInputInternal()->ResetApplicationInput();
    m_pCompositor->OnSessionDestroyed();
    // Called here rather than left to later destruction, while the members that children may reach
    // through the session still exist.
    DestroyAllChildren();
    m_instance.TransitionToOpenXRInstance();
}

XrResult CQxrSession::Init(std::unique_ptr<CQxrCompositor> pCompositor) {
    m_pCompositor = std::move(pCompositor);
    QXR_TRY(m_instance.TransitionToOpenXRScene());
    // Set straight after the transition, so that the destructor undoes it even when the back-end
    // fails on the next step.
    m_bSceneApplication = true;
    QXR_TRY(m_pCompositor->OnSessionCreated());
    // The state already starts as idle; this call is made for its event, which the application
    // gets ahead of the ready one.
    TransitionState(XR_SESSION_STATE_IDLE);
    TransitionState(XR_SESSION_STATE_READY);

    if (m_instance.IsEnabled(EExtension::META_recommended_layer_resolution)) {
        const XrViewConfigurationView& view = m_instance.GetView();
        m_pAdaptiveQuality = std::make_unique<CAdaptiveQuality>(view.recommendedImageRectWidth,
                                                                view.recommendedImageRectHeight);
    }
    return XR_SUCCESS;
}

bool CQxrSession::IsInState(std::initializer_list<XrSessionState> states) const {
    // The state is read once, so all candidates are compared with the same value even if another
    // thread changes it.
    return std::ranges::count(states, GetState()) != 0;
}

// Does not check that the step is legal, and does not take the state lock: RequestExit and End
// call it with that lock held, and a std::mutex cannot be locked twice by one thread.
void CQxrSession::TransitionState(XrSessionState eState) {
    LogInfo("Transitioning XrSession from %s to %s\n", SessionStateName(m_eState),
            SessionStateName(eState));
    m_eState = eState;
    m_instance.GetEvents().QueueEvent(XrEventDataSessionStateChanged{.session = GetHandle(),
                                                                     .state = eState,
                                                                     .time = GetXrTimeNow()},
                                      GetHandle());
}

// Focused yields two events, visible and then synchronized; visible yields one; synchronized
// yields none.
void CQxrSession::StepToSynchronized() {
    if (m_eState == XR_SESSION_STATE_FOCUSED)
        TransitionState(XR_SESSION_STATE_VISIBLE);
    if (m_eState != XR_SESSION_STATE_SYNCHRONIZED)
        TransitionState(XR_SESSION_STATE_SYNCHRONIZED);
}

void CQxrSession::QueueUserPresenceChanged(bool bPresent) {
    if (m_instance.IsEnabled(EExtension::EXT_user_presence))
        m_instance.GetEvents().QueueEvent(
            XrEventDataUserPresenceChangedEXT{.session = GetHandle(), .isUserPresent = bPresent});
}

XrResult CQxrSession::Begin(XrViewConfigurationType eType) {
    QXR_TRY(m_pCompositor->BeginSession(eType));
    // Begin leaves the state at ready, so the running flag is what tells a second call from the
    // first.
    if (m_bRunning)
        return XR_ERROR_SESSION_RUNNING;
    if (m_eState != XR_SESSION_STATE_READY)
        return XR_ERROR_SESSION_NOT_READY;

    // Stored before the running flag, so a thread that sees the session running also sees its view
    // configuration.
    m_eViewConfiguration = eType;
    m_bRunning = true;
    QueueUserPresenceChanged(GetHeadsetActivityLevel() == vr::DeviceActivityLevel_UserInteraction);
    m_pCompositor->OnSessionBegin();
    return XR_SUCCESS;
}

XrResult CQxrSession::RequestExit() {
    const auto lock = LockState();
    if (!m_bRunning || m_eState == XR_SESSION_STATE_STOPPING)
        return XR_ERROR_SESSION_NOT_RUNNING;
    // From focused, the application gets visible, synchronized and stopping, in that order. The
    // lock keeps other holders of it from changing the state in between.
    StepToSynchronized();
    TransitionState(XR_SESSION_STATE_STOPPING);
    return XR_SUCCESS;
}

XrResult CQxrSession::End() {
    const auto lock = LockState();
    if (IsInState(
            {XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED}))
        return XR_ERROR_SESSION_NOT_STOPPING;
    if (m_eState != XR_SESSION_STATE_STOPPING)
        return XR_ERROR_SESSION_NOT_RUNNING;

    // Cleared before the frame loop lets its waiter go, so a thread that wakes finds the session
    // no longer running.
    m_bRunning = false;
    m_frames.OnSessionEnded();
    TransitionState(XR_SESSION_STATE_IDLE);
    TransitionState(XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

XrResult qxr_xrBeginSession(XrSession hSession, const XrSessionBeginInfo* pInfo) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo));
    return session.Begin(pInfo->primaryViewConfigurationType);
}

XrResult qxr_xrRequestExitSession(XrSession hSession) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    return session.RequestExit();
}

XrResult qxr_xrEndSession(XrSession hSession) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    return session.End();
}

XrResult qxr_xrDestroySession(XrSession hSession) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // The reference must not be used after this call.
    session.Destroy();
    return XR_SUCCESS;
}
