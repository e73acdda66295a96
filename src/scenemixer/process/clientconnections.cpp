/*
 * Accepts clients on the compositor's pipe and gives each a connection thread with its own
 * context. A client counts as connected only once OnMsg_CompositorConnect has admitted it; when
 * its pipe closes, ConnectionClosed withdraws that, picks a successor for the scene focus and
 * clears up after the process. Closed connections stay in the list until RemoveDeadConnections, so
 * lookups go by bConnected and not by presence. Locks are taken in the order admission, shared
 * state, connections.
 */
#include "scenemixer/process/clientconnections.h"

#include "generated_proto/vr_compositor_messages.pb.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/process/clientrequests.h"
#include "scenemixer/process/lostclient.h"
#include "tandril/errors.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

namespace {

// The cast is unchecked. It holds because NewPipeConnection gives every connection in the list a
// context of this type.
CSceneMixerClientContext& ClientOf(const CConnectionThread& connection) {
    return static_cast<CSceneMixerClientContext&>(*connection.GetContext());
}

} // namespace

CClientConnections::~CClientConnections() {
    // The listener goes first, so that no new connection can be added while the list is being
    // emptied.
    m_pListener.reset();
    LogWithLevel(LogLevel_Detail, "Listener thread joined\n");

    // A thread that is ending may still need the lock.
    std::unique_lock lock(m_connectionsMutex);
    // Moved into a local, so that the connections are destroyed after the unlock below and not
    // while the mutex is held.
    const auto connections = std::exchange(m_connections, {});
    lock.unlock();
}

bool CClientConnections::Start() {
    // The base is private, so the conversion has to happen inside a member; make_unique could not
    // do it.
    IPipeListenerCallback& callback = *this;
    m_pListener = std::make_unique<CPipeListener>(callback, k_pchCompositorPipeName);
    return m_pListener->Start();
}

void CClientConnections::RemoveDeadConnections() {
    const std::scoped_lock lock(m_connectionsMutex);
    std::erase_if(m_connections, [](const auto& pConnection) { return !pConnection->IsActive(); });
}

void CClientConnections::NoteSceneFocus(uint32_t unProcessId) {
    const std::scoped_lock lock(m_connectionsMutex);
    // A process may have several connections, so the loop marks all of them and does not stop at
    // the first.
    for (const auto& pConnection : m_connections) {
        if (Client& client = ClientOf(*pConnection); client.unProcessId == unProcessId)
            client.bHadSceneFocus = true;
    }
}

void CClientConnections::NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) {
    auto pClient = std::make_shared<Client>(pPipe->GetPeerProcessId(), m_parts.resources,
                                            *m_parts.distort.GetGraphicsDevice());
    IConnectionManager& manager = *this;
    auto pConnection =
        std::make_unique<CConnectionThread>(std::move(pPipe), manager, std::move(pClient));
    // Handlers are registered before the thread starts, so no message can arrive ahead of them.
    pConnection->RegisterHandler<VRMsg_CompositorConnect>(
        *this, &CClientConnections::OnMsg_CompositorConnect);
    RegisterClientRequests(*pConnection, m_parts);

    // Held across both the start and the insertion: a new thread that looks through the list waits
    // until its own connection is in it.
    const std::scoped_lock lock(m_connectionsMutex);
    if (pConnection->Start())
        m_connections.push_back(std::move(pConnection));
    else
        LogInfo("Unable to start thread for connection\n");
}

bool CClientConnections::IsShuttingDown() const {
    return m_parts.context.IsQuitting();
}

bool CClientConnections::OnMsg_CompositorConnect(CIPCPipe& pipe, Client& client,
                                                 const CVRMsg_CompositorConnect& request,
                                                 CVRMsg_CompositorConnectResponse& response) {
    client.SetConnectInfo(request.executable_path(), request.init_info(),
                          static_cast<vr::EVRApplicationType>(request.app_type()));
    pipe.SetDisplayName(client.GetName());
    SetThreadNameForDebugger(FormatString("Connection - %u", client.unProcessId).c_str());
    if (client.unProcessId != ProcessGetCurrentId()) {
        LogInfo("External connection from %s %u\n", request.executable_path().c_str(),
                client.unProcessId);
    }

    constexpr uint32_t k_unBlockSize = sizeof(CompositorSharedState_t);
    if (request.state_block_size() != k_unBlockSize) {
        LogInfo("Incompatible version from client attempting to connect. Compositor: %u Client: %u",
                k_unBlockSize, request.state_block_size());
        // The refusal travels in the response. bConnected stays false, so ConnectionClosed later
        // finds nothing to clear up for this client.
        response.set_error(vr::SceneMixerError_IncompatibleVersion);
        return true;
    }
    // Waits for any clearing up in ConnectionClosed to finish, so a process that connects again is
    // not admitted halfway through it.
    const std::scoped_lock lock(m_admissionMutex);
    client.bConnected = true;
    response.set_error(vr::SceneMixerError_None);
    return true;
}

void CClientConnections::ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) {
    Client& client = static_cast<Client&>(*pContext);
    if (IsShuttingDown()) {
        LogInfo("Ignoring LostPipeConnection from %s because compositor is shutting down\n",
                client.GetName().c_str());
        return;
    }
    LogInfo("Lost pipe connection from %s\n", client.GetName().c_str());

    // What a client holds belongs to its process, which may have connected again already.
    const std::scoped_lock lock(m_admissionMutex);
    const auto IsSameProcess = [&](const Client& other) {
        return other.unProcessId == client.unProcessId;
    };
    uint32_t unFallbackFocus;
    SceneBeforeLoss_t before;
    {
        // The frame loop releases a focus whose holder is no client. So that it never sees this
        // one gone with the focus not yet handed on, both happen under the block's lock.
        const auto pState = m_parts.context.compositorState.Lock();
        // The exchange must come first: with its own flag already false, the client cannot find
        // itself in the search. It also stops here if it was never admitted. If process 40 has two
        // connections and one closes, the other is found and everything is kept.
        if (!client.bConnected.exchange(false) || FindConnectedProcess(IsSameProcess))
            return;
        // The newest remaining client that once had the focus: if 40 and then 50 connected, both
        // have held it and 50 goes, this is 40. It is 0 if there is none.
        unFallbackFocus =
            FindConnectedProcess([](const Client& other) { return other.bHadSceneFocus.load(); });
        before = LeaveSharedState(*pState, client.unProcessId, unFallbackFocus);
    }
    // Runs after the shared state is unlocked, but still under the admission lock.
    ClearUpAfterClient(m_parts, client, before, unFallbackFocus);
}

bool CClientConnections::IsConnectedClient(uint32_t unProcessId) const {
    // 0 is refused at once, since it is also the answer for nobody found.
    return unProcessId != 0 && FindConnectedProcess([&](const Client& client) {
                                   return client.unProcessId == unProcessId;
                               }) != 0;
}

uint32_t CClientConnections::FindConnectedProcess(
    const std::function<bool(const Client&)>& condition) const {
    const std::scoped_lock lock(m_connectionsMutex);
    // New connections are appended, so going backwards meets the newest first. The condition runs
    // under the mutex, which is not recursive, so it must not call back into anything that takes
    // it.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        if (const Client& client = ClientOf(**it); client.bConnected && condition(client))
            return client.unProcessId;
    }
    return 0;
}
