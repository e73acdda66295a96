/*
 * Keeps the connected clients in a mutex-guarded vector and tells the listeners about additions,
 * removals and changed keys. Searches run on a copy, and notifications go out after the lock is
 * released, because std::mutex is not recursive and a listener that queried the list would
 * otherwise deadlock.
 */
#include "trackhub/core/clients/clientlist.h"

std::vector<ClientPtr> CClientList::GetClients() const {
    const std::scoped_lock lock(m_mutex);
    return m_clients;
}

ClientPtr CClientList::Find(const std::function<bool(const CAppCoreContext&)>& matches) const {
    // The copy shares ownership, so a client that another thread removes meanwhile stays valid
    // here, though the result may already have left the list.
    for (const ClientPtr& pClient : GetClients()) {
        if (matches(*pClient))
            return pClient;
    }
    return nullptr;
}

ClientPtr CClientList::FindClientByProcessId(uint32_t unProcessId) const {
    return Find([&](const auto& client) { return client.GetProcessId() == unProcessId; });
}

ClientPtr CClientList::FindClientByAppKey(std::string_view svAppKey) const {
    return Find([&](const auto& client) { return client.GetAppKey() == svAppKey; });
}

ClientPtr CClientList::FindClientByType(vr::EVRApplicationType eType) const {
    return Find([&](const auto& client) { return client.GetApplicationType() == eType; });
}

void CClientList::ChangeAppKey(const ClientPtr& pClient, const std::string& sAppKey) {
    if (pClient->GetAppKey() == sAppKey)
        return;
    pClient->SetAppKey(sAppKey);
    for (IClientListener* pListener : m_listeners)
        pListener->OnClientAppKeyChanged(pClient);
}

void CClientList::Add(const ClientPtr& pClient) {
    {
        const std::scoped_lock lock(m_mutex);
        m_clients.push_back(pClient);
    }
    for (IClientListener* pListener : m_listeners)
        pListener->OnClientConnected(pClient);
}

bool CClientList::Remove(const ClientPtr& pClient) {
    {
        const std::scoped_lock lock(m_mutex);
        // The count settles races: of two threads removing the same client, the second erases 0
        // and notifies nobody.
        if (std::erase(m_clients, pClient) == 0)
            return false;
    }
    for (IClientListener* pListener : m_listeners)
        pListener->OnClientDisconnected(pClient);
    return true;
}
