#pragma once

#include "trackhub/core/clients/clientlistener.h"

#include <functional>

/// The clients whose connect was accepted: at most one for each process. For any thread; its lock
/// is never held while other code runs.
class CClientList {
public:
    /// Only before the first client.
    void AddListener(IClientListener& listener) { m_listeners.push_back(&listener); }
    const std::vector<IClientListener*>& GetListeners() const { return m_listeners; }

    /// In the order in which they connected.
    std::vector<ClientPtr> GetClients() const;

    // Null when there is none. The key is compared exactly.
    ClientPtr FindClientByProcessId(uint32_t unProcessId) const;
    ClientPtr FindClientByAppKey(std::string_view svAppKey) const;
    ClientPtr FindClientByType(vr::EVRApplicationType eType) const;

    /// Tells the listeners when the key differs from the one that the client has.
    void ChangeAppKey(const ClientPtr& pClient, const std::string& sAppKey);

    /// These two tell the listeners. Removing does nothing for a client that is not in the list.
    void Add(const ClientPtr& pClient);
    bool Remove(const ClientPtr& pClient);

private:
    ClientPtr Find(const std::function<bool(const CAppCoreContext&)>& matches) const;

    std::vector<IClientListener*> m_listeners;
    mutable std::mutex m_mutex;
    std::vector<ClientPtr> m_clients;
};
