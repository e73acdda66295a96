#pragma once

#include "trackhub/core/clients/processlifetime.h"

#include <mutex>

/// Starts the dashboard process again when it has stopped, a limited number of times.
class CDashboardWatchdog final : public IClientListener {
public:
    explicit CDashboardWatchdog(CProcessLifetime& lifetime) : m_lifetime(lifetime) {}

    void OnClientDisconnected(const ClientPtr& pClient) override;
    void RunFrame();

private:
    CProcessLifetime& m_lifetime;
    std::mutex m_mutex;
    ClientPtr m_pLostDashboard; ///< Its process may live on, and connect again.
    int m_nRestarts = 0;
};
