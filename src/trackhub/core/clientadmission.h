#pragma once

#include "trackhub/core/clients/processlifetime.h"
#include "trackhub/core/connections.h"
#include "trackhub/core/devices/devicehub.h"

#include <map>

class CVRMsg_Connect;
class CVRMsg_ConnectResponse;

/// Decides who becomes a client and which type it may have, and sees clients out again. It runs on
/// the connections' threads, and calls the client list's listeners for one client at a time.
class CClientAdmission {
public:
    CClientAdmission(CClientList& clients, CServerConnections& connections, CDeviceHub& devices,
                     const CProcessLifetime& lifetime)
        : m_clients(clients), m_connections(connections), m_services(devices.GetServices()),
          m_driverRunner(devices.GetRunner()), m_lifetime(lifetime) {}

    void RegisterHandlers(CConnectionThread& connection);

    /// For the end of a connection. Does nothing for one that was never accepted.
    void Dismiss(const ClientPtr& pClient);

    /// Anything but 0 is the answer to every connect from now on.
    void AssertInitError(vr::EVRInitError eError) { m_eAssertedError = eError; }

private:
    bool OnConnect(CIPCPipe& pipe, CAppCoreContext& client, const CVRMsg_Connect& request,
                   CVRMsg_ConnectResponse& response);
    vr::EVRInitError FindReasonToRefuse(const CAppCoreContext& client,
                                        const CVRMsg_Connect& request) const;
    vr::EVRInitError WaitForHeadset(const CAppCoreContext& client);
    vr::EVRInitError Admit(const ClientPtr& pClient);
    vr::EVRInitError ChangeAppType(const ClientPtr& pClient, vr::EVRApplicationType eType);
    bool IsWaitingToStart(uint32_t unProcessId);

    /// Needs m_mutex.
    vr::EVRInitError CheckApplicationStart(CAppCoreContext& client);

    CClientList& m_clients;
    CServerConnections& m_connections;
    const DeviceServices_t& m_services;
    CDriverRunner& m_driverRunner;
    const CProcessLifetime& m_lifetime;
    std::atomic<vr::EVRInitError> m_eAssertedError = vr::VRInitError_None;
    std::once_flag m_startupReasonOnce;

    /// Disconnecting a client comes back to Dismiss on the same thread.
    std::recursive_mutex m_mutex;
    std::map<uint32_t, double> m_typeChangeRetryTimes; ///< By process id.
};
