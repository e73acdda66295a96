#pragma once

#include "trackhub/core/clients/appcorecontext.h"
#include "trackhub/core/clients/eventqueue.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/thread.h"

#include <thread>

class CVRMsg_ServiceConnect;
class CVRMsg_ServiceConnectResponse;
class CProcessLifetime;

/// The server's end of the helper service, which is given work through events and reports back on
/// its connection. For any thread but the main one, except where noted: most calls wait.
class CServiceLink {
public:
    CServiceLink(CEventQueue& events, const CSharedBlock<TrackingState_t>& tracking,
                 const CProcessLifetime& lifetime)
        : m_events(events), m_tracking(tracking), m_lifetime(lifetime) {}

    /// For the start of the server: starts the service afresh, if this runtime comes with one.
    vr::EVRInitError StartService();

    /// For the end of the server.
    void DismissService();

    void RegisterHandlers(CConnectionThread& connection);

    vr::EVRInitError StartDashboard();

    /// Has the service raise the priority of the display runtime's host. False without a report.
    bool ElevateDisplayHost(uint32_t unProcessId);

    /// For the main thread, with each frame: the process that hosts the display now, a client of
    /// the server, or 0. The service is asked to raise a new one, on a thread of its own, and asked
    /// again once a service connects after it.
    void FollowDisplayHost(uint32_t unProcessId);

private:
    bool OnServiceConnect(CIPCPipe& pipe, CAppCoreContext& context,
                          const CVRMsg_ServiceConnect& request,
                          CVRMsg_ServiceConnectResponse& response);
    vr::EVRInitError CheckServiceIdentity(const CAppCoreContext& context,
                                          uint32_t unClaimedProcessId) const;

    CEventQueue& m_events;
    const CSharedBlock<TrackingState_t>& m_tracking;
    const CProcessLifetime& m_lifetime;
    std::atomic<uint32_t> m_unConnectedService = 0;

    std::mutex m_dashboardMutex; ///< Held for a whole start.
    CThreadEvent m_dashboardReported;
    std::atomic<vr::EVRInitError> m_eDashboardResult = vr::VRInitError_None;

    CThreadEvent m_priorityReported;

    /// The host and the service of the last request, on the main thread.
    uint32_t m_unAskedHost = 0;
    uint32_t m_unAskedService = 0;
    std::atomic<bool> m_bElevating = false;
    std::jthread m_elevation;
};
