/*
 * Reaches the server directly over its pipe and shared blocks. The constructor waits for the pipe,
 * then opens the tracking and event blocks and sets the reader at the ring's end. Requests go
 * through the pipe, while both forms of WaitForEvent move that one reader forward, so they share a
 * position. ServeWebRootUntilParentEnds uses such a connection for a child process.
 */
#include "support/system/serverconnection.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "os/process.h"
#include "support/childprocess.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

namespace support {

CServerConnection::CServerConnection(const std::function<bool()>& giveUp) {
    const bool bEnded = WaitFor([&] {
        // The pipe is tried only once the namespace is there, and giveUp is asked only after a
        // failed try.
        return (InitSharedResourceNamespaceClient() && m_pipe.Connect(k_pchServerPipeName)) ||
               (giveUp && giveUp());
    });
    // giveUp also ends the wait with true, so the pipe is checked again.
    if (!bEnded || !m_pipe.IsConnected() || !m_tracking.Init() || !m_events.Init())
        throw std::runtime_error("Cannot reach the server");
    m_reader = CEventRingReader::AtEnd(m_events.GetBlock());
}

vr::EVRInitError CServerConnection::Connect(vr::EVRApplicationType eType,
                                            const std::function<void(CVRMsg_Connect&)>& amend) {
    CVRMsg_Connect request;
    request.set_process_id(os::GetCurrentProcessId());
    request.set_executable_path(os::GetExecutablePath());
    request.set_app_type(eType);
    // Runs last, so amend can overwrite the fields set above.
    if (amend)
        amend(request);

    // If the server still says to retry when the waiting time is up, the caller gets Init_Retry.
    vr::EVRInitError eError = vr::VRInitError_Init_Retry;
    static_cast<void>(WaitFor([&] {
        eError = static_cast<vr::EVRInitError>(Request<VRMsg_Connect>(request).error());
        return eError != vr::VRInitError_Init_Retry;
    }));
    return eError;
}

std::optional<std::string> CServerConnection::DebugRequest(vr::TrackedDeviceIndex_t unDevice,
                                                           const std::string& sRequest) {
    CVRMsg_DriverDebugRequest request;
    request.set_device_index(unDevice);
    request.set_request(sRequest);
    const auto response = Request<VRMsg_DriverDebugRequest>(request);
    // An empty text that was set is still an answer; only an unset field gives nothing.
    return response.has_response() ? std::optional(response.response()) : std::nullopt;
}

std::optional<VREventRecord_t> CServerConnection::WaitForEvent(const EventFilter_t& matches) {
    std::optional<VREventRecord_t> event;
    const bool bFound = WaitFor([&] {
        // Events that do not match are used up too, so a later wait cannot find them: wait in the
        // order in which events are expected.
        while ((event = m_reader.Read(m_events.GetBlock()))) {
            if (matches(*event))
                return true;
        }
        return false;
    });
    return bFound ? event : std::nullopt;
}

std::optional<VREventRecord_t> CServerConnection::WaitForEvent(vr::EVREventType eType) {
    return WaitForEvent([=](const VREventRecord_t& event) { return event.eType == eType; });
}

int ServeWebRootUntilParentEnds(const std::string& sFolder) {
    CServerConnection connection;
    if (connection.Connect(vr::VRApplication_Utility) != vr::VRInitError_None)
        return 1;
    CVRMsg_RegisterExternalWebRoot root;
    root.set_root_path(sFolder);
    if (!connection.Request<VRMsg_RegisterExternalWebRoot>(root).loaded())
        return 1;
    TellParent("served");
    HearParent();
    return 0;
}

} // namespace support
