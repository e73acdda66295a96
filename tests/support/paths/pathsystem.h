#pragma once

#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcommon/paths/pathmanagerclient.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"

namespace support {

/// Makes the test process the server of properties and paths, with the alias roots of hands and
/// devices.
class PathSystem : public PrivateSystem {
protected:
    PathSystem();
    ~PathSystem() override;

    /// Opens the server pipe, which answers path requests and whatever else the caller adds.
    /// Each client gets its container as it connects.
    std::unique_ptr<CPipeServer> Serve(CPipeServer::RegisterHandlers_t addHandlers = {},
                                       CPipeServer::OnClosed_t onClosed = {});

    vr::PropertyContainerHandle_t CreateDevice(vr::TrackedDeviceIndex_t unDevice);

    CPropertyManager m_propertyManager;
    CPathManager_Server m_pathManager{m_propertyManager};
    const vr::CPropertyAccessor m_properties{&m_propertyManager};
    const vr::CPathAccessor m_paths{&m_pathManager};
    std::vector<vr::VREvent_t> m_events;
    std::atomic<int> m_nPathRequests = 0;
};

/// The client's side of a PathSystem that serves, for a child process or for the test itself.
struct PathClient_t {
    /// Throws when the server cannot be reached.
    PathClient_t();

    CIPCPipe pipe;
    CClientPropertyManager propertyManager;
    CPathManager_Client pathManager{propertyManager, [this]() -> CIPCPipe& { return pipe; }, {}};
    const vr::CPropertyAccessor properties{&propertyManager};
    const vr::CPathAccessor paths{&pathManager};
};

} // namespace support
