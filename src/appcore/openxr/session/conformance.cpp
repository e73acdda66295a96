/*
 * Lets a conformance test play the user's input devices. Each entry point resolves its handles,
 * turns its paths into strings, builds a JSON request and passes it to the session's
 * CConformanceLink. The link registers a mailbox at the first request, sends one request at a
 * time, and returns the result number in the driver's reply as the call's XrResult.
 */
#include "appcore/openxr/session/conformance.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/core/xrtime.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcore/json.h"

namespace {

/// Starts a request about a path below a top-level one.
XrResult MakeRequest(CQxrSession& session, const char* pchType, XrPath ulTopLevel,
                     const char* pchKey, XrPath ulPath, Json::Value& request) {
    // Both paths are resolved before the request is touched, so a bad path leaves it unchanged.
    std::string sTopLevel, sPath;
    QXR_TRY(session.GetInstance().PathToString(ulTopLevel, sTopLevel));
    QXR_TRY(session.GetInstance().PathToString(ulPath, sPath));
    request["type"] = pchType;
    request["top_level_path"] = sTopLevel;
    request[pchKey] = sPath;
    return XR_SUCCESS;
}

// The JSON type of the state picks the request: a bool goes out as a bool state, and everything
// else as a float. Callers must therefore pass a value of the right C++ type.
XrResult SetState(CQxrSession& session, XrPath ulTopLevel, XrPath ulSource,
                  const Json::Value& state, const char* pchComponent = "") {
    Json::Value request;
    QXR_TRY(MakeRequest(
        session, state.isBool() ? "set_input_device_state_bool" : "set_input_device_state_float",
        ulTopLevel, "input_source_path", ulSource, request));
    // The component is added to the text, not to the XrPath, so "/x" after ".../thumbstick" gives
    // ".../thumbstick/x" without a path having to be made for it.
    request["input_source_path"] = request["input_source_path"].asString() + pchComponent;
    request["state"] = state;
    return session.GetConformanceLink().ForwardRequestToServer(request);
}

} // namespace

CConformanceLink::CConformanceLink() = default;
CConformanceLink::~CConformanceLink() = default;

XrResult CConformanceLink::ForwardRequestToServer(const Json::Value& request) {
    // Held until the reply has come, so requests from several threads go out one after another,
    // and a slow driver holds up all of them.
    const std::lock_guard lock(m_mutex);
    if (!m_pMailbox) {
        m_pMailbox = std::make_unique<CVRReplyMailbox>();
        if (const vr::EVRMailboxError eError = m_pMailbox->Register("xrclient_conformance"))
            return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE, "Failed to open conformance mailbox: %d",
                               eError);
    }
    // The reply is recognized by its type: "set_input_device_active" is answered by
    // "set_input_device_active_response".
    const std::string sReplyType = JsonGetString(request, "type") + "_response";
    Json::Value reply;
    if (const vr::EVRMailboxError eError =
            m_pMailbox->SendAndWaitForReply("xrconformance/driver", request, sReplyType, reply))
        return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE, "Failed getting mailbox response %s: %d",
                           sReplyType.c_str(), eError);
    // A reply without a result counts as a failure.
    return XrResult(JsonGetInt32(reply, "result", XR_ERROR_RUNTIME_FAILURE));
}

void CConformanceLink::OnSessionDestroyed() {
    // No mailbox means that nothing was ever asked, so none is opened just to say goodbye. The
    // result of the message below is ignored, as the session goes away regardless.
    if (!m_pMailbox)
        return;
    Json::Value request;
    request["type"] = "session_destroyed";
    ForwardRequestToServer(request);
}

XrResult qxr_xrSetInputDeviceActiveEXT(XrSession hSession, XrPath ulProfile, XrPath ulTopLevel,
                                       XrBool32 bActive) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    Json::Value request;
    QXR_TRY(MakeRequest(session, "set_input_device_active", ulTopLevel, "interaction_profile",
                        ulProfile, request));
    // Sent as the number 1 or 0, not as a JSON bool.
    request["is_active"] = bActive ? 1u : 0u;
    return session.GetConformanceLink().ForwardRequestToServer(request);
}

XrResult qxr_xrSetInputDeviceStateBoolEXT(XrSession hSession, XrPath ulTopLevel, XrPath ulSource,
                                          XrBool32 bState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // The comparison matters: XrBool32 is an integer, and passed as it is it would be sent as a
    // float state.
    return SetState(session, ulTopLevel, ulSource, bState != 0);
}

XrResult qxr_xrSetInputDeviceStateFloatEXT(XrSession hSession, XrPath ulTopLevel, XrPath ulSource,
                                           float flState) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    return SetState(session, ulTopLevel, ulSource, flState);
}

XrResult qxr_xrSetInputDeviceStateVector2fEXT(XrSession hSession, XrPath ulTopLevel,
                                              XrPath ulSource, XrVector2f state) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    // The driver takes a vector as two float states. If x is refused, y is not sent; if y is
    // refused, x has already been set.
    if (const XrResult eResult = SetState(session, ulTopLevel, ulSource, state.x, "/x"))
        return eResult;
    return SetState(session, ulTopLevel, ulSource, state.y, "/y");
}

XrResult qxr_xrSetInputDeviceLocationEXT(XrSession hSession, XrPath ulTopLevel, XrPath ulSource,
                                         XrSpace hSpace, XrPosef pose) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_REQUIRE(CQxrSpace, space, hSpace);
    Json::Value request;
    QXR_TRY(MakeRequest(session, "set_input_device_location", ulTopLevel, "input_source_path",
                        ulSource, request));
    const Location_t raw = space.GetRawPose(GetXrTimeNow());
    // Compares with the whole mask, so a location with just some of the valid bits is refused too.
    if ((raw.ulFlags & Location_t::k_ulValid) != Location_t::k_ulValid)
        return XR_ERROR_POSE_INVALID;

    // The given pose is relative to the space, and the driver gets it in raw coordinates. With an
    // unrotated space at x = 1, a pose at x = 0.5 is sent as x = 1.5.
    const auto [q, p] = XrPoseMultiply(raw.pose, pose);
    for (const auto& [pchKey, flValue] : {std::pair("x", p.x),
                                          {"y", p.y},
                                          {"z", p.z},
                                          {"rw", q.w},
                                          {"rx", q.x},
                                          {"ry", q.y},
                                          {"rz", q.z}})
        request[pchKey] = flValue;
    return session.GetConformanceLink().ForwardRequestToServer(request);
}
