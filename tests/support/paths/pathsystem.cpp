/*
 * Runs the server of property containers and paths inside the test process, together with a client
 * that talks to it over a pipe. The constructor prepares both managers, CreateDevice adds
 * containers to them, and Serve answers pipe requests from those same managers, so a test can
 * compare its direct view with the client's. Events raised by the path manager gather in one list
 * of the fixture.
 */
#include "support/paths/pathsystem.h"

#include "generated_proto/vr_path_messages.pb.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

namespace support {

PathSystem::PathSystem() {
    InitSharedResourceNamespace();
    EXPECT_TRUE(m_propertyManager.Init());
    EXPECT_EQ(m_pathManager.Init([this](const vr::VREvent_t& event) { m_events.push_back(event); }),
              vr::VRInitError_None);
    for (const char* pchRoot : {"/devices/*", "/user/hand/left", "/user/hand/right"})
        m_pathManager.AddAliasRoot(pchRoot);
}

PathSystem::~PathSystem() {
    ShutdownSharedResourceNamespace();
}

std::unique_ptr<CPipeServer> PathSystem::Serve(CPipeServer::RegisterHandlers_t addHandlers,
                                               CPipeServer::OnClosed_t onClosed) {
    // Holds `this`, as Accept does, so the returned server must be gone before the fixture is.
    const auto Answer = [this](IConnectionContext&, const auto& request, auto& response) {
        ++m_nPathRequests;
        m_pathManager.Answer(request, response);
        return true;
    };
    // Copies Answer and addHandlers, because connections arrive after Serve has returned.
    const auto Accept = [=, this](CConnectionThread& connection) {
        // The handle comes from the peer's process id, so two connections from one process name
        // the same container.
        m_propertyManager.CreateSharedContainer(vr::MakeContainerHandle(
            vr::ContainerKind_ClientConnection, connection.GetPipe().GetPeerProcessId()));
        connection.RegisterHandler<VRMsg_Path_StringToHandle>(Answer);
        connection.RegisterHandler<VRMsg_Path_HandleToString>(Answer);
        if (addHandlers)
            addHandlers(connection);
    };
    return std::make_unique<CPipeServer>(k_pchServerPipeName, Accept, std::move(onClosed));
}

vr::PropertyContainerHandle_t PathSystem::CreateDevice(vr::TrackedDeviceIndex_t unDevice) {
    const auto ulDevice = m_propertyManager.DeviceIndexToPropertyContainer(unDevice);
    EXPECT_EQ(m_propertyManager.CreateSharedContainer(ulDevice), vr::TrackedProp_Success);
    return ulDevice;
}

// The steps stop at the first failure, so nothing is asked of a pipe that did not connect.
PathClient_t::PathClient_t() {
    // The first answer shows that the server has dealt with the connection.
    if (!pipe.Connect(k_pchServerPipeName) || !propertyManager.Init() ||
        !WaitFor([this] { return paths.ToHandle("/connected") != vr::k_ulInvalidPathHandle; }) ||
        pathManager.InitClientPathContainer() != vr::VRInitError_None) {
        throw std::runtime_error("Cannot reach the path server");
    }
}

} // namespace support
