#include "trackhub/core/connections.h"

#include <algorithm>

bool CServerConnections::Start() {
    IPipeListenerCallback& callback = *this;
    m_pListener = std::make_unique<CPipeListener>(callback, k_pchServerPipeName);
    return m_pListener->Start();
}

void CServerConnections::Stop() {
    m_bStopping = true;
    m_pListener.reset();

    // All are told before any is waited for, since a handler may be waiting for another.
    const Connections_t connections = GetConnections();
    for (const auto& pConnection : connections)
        pConnection->ForceDisconnect();
    for (const auto& pConnection : connections) {
        pConnection->GetPipe().Close();
        pConnection->Join();
    }
    RemoveDeadConnections();
}

void CServerConnections::RemoveDeadConnections() {
    const std::scoped_lock lock(m_mutex);
    std::erase_if(m_connections, [](const auto& pConnection) { return !pConnection->IsActive(); });
}

bool CServerConnections::HasConnections() const {
    const std::scoped_lock lock(m_mutex);
    return std::ranges::any_of(m_connections, [](const auto& pConnection) {
        return static_cast<const CAppCoreContext&>(*pConnection->GetContext()).KeepsServerRunning();
    });
}

void CServerConnections::Disconnect(const CAppCoreContext& context) {
    for (const auto& pConnection : GetConnections()) {
        if (pConnection->GetContext().get() == &context)
            pConnection->ForceDisconnect();
    }
}

void CServerConnections::NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) {
    const auto pContext = std::make_shared<CAppCoreContext>(pPipe->GetPeerProcessId(), m_mailboxes);
    IConnectionManager& manager = *this;
    auto pConnection = std::make_shared<CConnectionThread>(std::move(pPipe), manager, pContext);
    m_callbacks.registerHandlers(*pConnection, *pContext);

    const std::scoped_lock lock(m_mutex);
    if (pConnection->Start())
        m_connections.push_back(std::move(pConnection));
    else
        LogWithLevel(LogLevel_Error, "No thread for the connection of %s\n",
                     pContext->GetName().c_str());
}

void CServerConnections::ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) {
    const ClientPtr pClient = std::static_pointer_cast<CAppCoreContext>(pContext);
    pClient->GetMailboxes().Close();
    m_callbacks.onClosed(pClient);
}

CServerConnections::Connections_t CServerConnections::GetConnections() const {
    const std::scoped_lock lock(m_mutex);
    return m_connections;
}
