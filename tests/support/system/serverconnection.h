#pragma once

#include "support/waitfor.h"
#include "tandril/applicationenums.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/ipc/requests.h"

#include <functional>
#include <stdexcept>
#include <string>

class CVRMsg_Connect;

namespace support {

/// The server's pipe and blocks, without the client library. To send a request, include the schema
/// header of its family.
///
/// The server keeps one client for each process. Until Connect, this is no client, so it gets on
/// with one that the same process has; it does keep the server from shutting down as idle.
class CServerConnection {
public:
    using EventFilter_t = std::function<bool(const VREventRecord_t&)>;

    /// Waits for a server. Throws when none comes, or once giveUp says so.
    explicit CServerConnection(const std::function<bool()>& giveUp = {});

    /// Introduces this process, and asks again for as long as the server says so.
    vr::EVRInitError Connect(vr::EVRApplicationType eType,
                             const std::function<void(CVRMsg_Connect&)>& amend = {});

    /// Throws without an answer.
    template <VRMsgType eType>
    ResponseOf<eType> Request(const RequestOf<eType>& request = {}) {
        constexpr auto k_timeout =
            std::chrono::duration_cast<std::chrono::milliseconds>(k_patience);
        if (auto response = SendRequest<eType>(m_pipe, request, k_timeout.count()))
            return std::move(*response);
        throw std::runtime_error(std::string("No answer to ") + VRMsgTypeToString(eType));
    }

    /// The driver's answer; nothing when there is no such device.
    std::optional<std::string> DebugRequest(vr::TrackedDeviceIndex_t unDevice,
                                            const std::string& sRequest);

    /// Reads on in the ring, from where this object was made, up to a matching event.
    std::optional<VREventRecord_t> WaitForEvent(const EventFilter_t& matches);
    std::optional<VREventRecord_t> WaitForEvent(vr::EVREventType eType);

    void PostEvent(const VREventRecord_t& event) { m_events.Write(event); }

    CIPCPipe& GetPipe() { return m_pipe; }
    CSharedBlockLock<TrackingState_t> LockTracking() const { return m_tracking.Lock(); }

private:
    CIPCPipe m_pipe;
    CSharedBlock<TrackingState_t> m_tracking;
    CEventRingWriter m_events;
    CEventRingReader m_reader;
};

/// In a child process, as a program that registers a folder of its own pages: has the web
/// interface serve the folder, tells the parent "served", and keeps its connection until the
/// parent closes its input. The child's exit code.
int ServeWebRootUntilParentEnds(const std::string& sFolder);

} // namespace support
