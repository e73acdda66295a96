#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrmath.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/instance/instance.h"
#include "appcore/openxr/session/session.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;

namespace {

constexpr XrDuration k_nLossNotice = 3600 * XrDuration(1'000'000'000);

void QueueSpaceChange(CQxrSession& session, XrReferenceSpaceType eType, const char* pchCause,
                      const char* pchType) {
    LogInfo("%s: Sending XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING for %s.", pchCause,
            pchType);
    session.GetInstance().GetEvents().QueueEvent(
        XrEventDataReferenceSpaceChangePending{.session = session.GetHandle(),
                                               .referenceSpaceType = eType,
                                               .changeTime = GetXrTimeNow(),
                                               .poseInPreviousSpace = XrPoseIdentity()});
}

void TranslateForSession(const VREvent_t& event, CQxrSession& session) {
    switch (event.eType) {
    case VREvent_TrackedDeviceActivated:
    case VREvent_TrackedDeviceDeactivated:
        session.GetInput().RecordDeviceEvent();
        break;
    case VREvent_TrackedDeviceUserInteractionStarted:
    case VREvent_TrackedDeviceUserInteractionEnded:
        if (event.unDeviceIndex == k_unTrackedDeviceIndex_Hmd)
            session.QueueUserPresenceChanged(event.eType ==
                                             VREvent_TrackedDeviceUserInteractionStarted);
        break;
    case VREvent_Quit:
        session.RequestExit();
        break;
    case VREvent_SeatedZeroPoseReset:
        QueueSpaceChange(session, XR_REFERENCE_SPACE_TYPE_LOCAL, "VREvent_SeatedZeroPoseReset",
                         "XR_REFERENCE_SPACE_TYPE_LOCAL");
        break;
    case VREvent_StandingZeroPoseReset:
        QueueSpaceChange(session, XR_REFERENCE_SPACE_TYPE_STAGE, "VREvent_StandingZeroPoseReset",
                         "XR_REFERENCE_SPACE_TYPE_STAGE");
        if (session.GetInstance().IsEnabled(EExtension::EXT_local_floor))
            QueueSpaceChange(session, XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT,
                             "VREvent_StandingZeroPoseReset",
                             "XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT");
        break;
    default:
        break;
    }
}

} // namespace

void CQxrInstance::TranslateRuntimeEvent(const VREvent_t& event) {
    ForEachChild<CQxrSession>([&](CQxrSession& session) { TranslateForSession(event, session); });
    if (m_input.GetTrackers() && (event.eType == VREvent_TrackedDeviceActivated ||
                                  event.eType == VREvent_TrackedDeviceRoleChanged))
        m_input.GetTrackers()->OnDeviceConnected(event.unDeviceIndex);
    if (event.eType == VREvent_Quit && CountChildren<CQxrSession>() == 0)
        m_events.QueueEvent(
            XrEventDataInstanceLossPending{.lossTime = GetXrTimeNow() + k_nLossNotice});
}

void CQxrInstance::TranslateRuntimeEvents() {
    for (VREvent_t event; vr_internal::VRSystem()->PollNextEvent(&event, sizeof(event));)
        TranslateRuntimeEvent(event);
}

XrResult CQxrInstance::PollEvent(XrEventDataBuffer& buffer) {
    if (!HasSystem())
        return XR_EVENT_UNAVAILABLE;
    ForEachChild<CQxrSession>(
        [](CQxrSession& session) { session.GetCompositor().UpdateSessionState(); });
    TranslateRuntimeEvents();
    return m_events.PopEvent(buffer) ? XR_SUCCESS : XR_EVENT_UNAVAILABLE;
}

XrResult qxr_xrPollEvent(XrInstance hInstance, XrEventDataBuffer* pBuffer) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // Its type is not checked: applications pass the buffer of their last event again as it is.
    QXR_VALIDATE(pBuffer);
    return instance.PollEvent(*pBuffer);
}
