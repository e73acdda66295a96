#pragma once

#include "scenemixer/process/clientcontext.h"
#include "scenemixer/process/mixerparts.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/ipc/pipelistener.h"

class CVRMsg_CompositorConnect;
class CVRMsg_CompositorConnectResponse;

/// The compositor's pipe, a thread for each client, and what follows when one comes or goes.
class CClientConnections final : IPipeListenerCallback, IConnectionManager {
public:
    explicit CClientConnections(const MixerParts_t& parts) : m_parts(parts) {}

    /// Waits for every handler that still runs. The compositor must be quitting by then.
    ~CClientConnections();

    // For the main thread.
    bool Start();
    bool IsListening() const { return m_pListener && m_pListener->IsAlive(); }
    void RemoveDeadConnections();

    /// Any thread. Such a client gets the focus back when a later holder goes.
    void NoteSceneFocus(uint32_t unProcessId);
    /// Any thread.
    bool IsConnectedClient(uint32_t unProcessId) const;

private:
    using Client = CSceneMixerClientContext;

    void NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) override;
    bool IsShuttingDown() const override;
    void ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) override;

    bool OnMsg_CompositorConnect(CIPCPipe& pipe, Client& client,
                                 const CVRMsg_CompositorConnect& request,
                                 CVRMsg_CompositorConnectResponse& response);

    /// The process of the newest connected client that the condition holds for, or 0.
    uint32_t FindConnectedProcess(const std::function<bool(const Client&)>& condition) const;

    const MixerParts_t m_parts;
    std::unique_ptr<CPipeListener> m_pListener;

    /// Keeps a process that connects anew from being cleared up after. Comes before other locks.
    std::mutex m_admissionMutex;

    mutable std::mutex m_connectionsMutex; ///< No other lock is taken under it.
    std::vector<std::unique_ptr<CConnectionThread>> m_connections;
};
