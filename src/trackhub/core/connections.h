#pragma once

#include "trackhub/core/clients/appcorecontext.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/ipc/pipelistener.h"

/// The server's pipe, and a thread for each process that has opened it.
class CServerConnections final : private IPipeListenerCallback, private IConnectionManager {
public:
    struct Callbacks_t {
        /// On the listener's thread, before the connection serves its first message.
        std::function<void(CConnectionThread&, CAppCoreContext&)> registerHandlers;
        /// Once for each connection, on any thread.
        std::function<void(const ClientPtr&)> onClosed;
        /// After each message that a connection has served, on its thread.
        std::function<void()> onServed;
    };

    CServerConnections(vr::IVRMailbox& mailboxes, Callbacks_t callbacks)
        : m_mailboxes(mailboxes), m_callbacks(std::move(callbacks)) {}
    ~CServerConnections() { Stop(); }

    // For the main thread.
    bool Start();

    /// Ends every connection. When it returns, no handler runs any more.
    void Stop();
    void RemoveDeadConnections();

    // Any thread may call the rest.

    /// Whether any connection keeps the server running (CAppCoreContext::KeepsServerRunning). A
    /// connection counts until it is removed.
    bool HasConnections() const;
    void Disconnect(const CAppCoreContext& context);

private:
    using Connections_t = std::vector<std::shared_ptr<CConnectionThread>>;

    void NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) override;
    bool IsShuttingDown() const override { return m_bStopping; }
    void ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) override;
    void MessageServed() override {
        if (m_callbacks.onServed)
            m_callbacks.onServed();
    }
    Connections_t GetConnections() const;

    vr::IVRMailbox& m_mailboxes;
    const Callbacks_t m_callbacks;
    std::atomic<bool> m_bStopping = false;
    std::unique_ptr<CPipeListener> m_pListener;

    mutable std::mutex m_mutex;
    Connections_t m_connections;
};
