#pragma once

#include "trackhub/core/clients/processlifetime.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// Starts a process of the system again when it has stopped, a limited number of times: the
/// dashboard process, and the web helper while no status app runs to bring it back itself.
class CSystemProcessWatchdog final : public IClientListener {
public:
    struct Program_t;

    static const Program_t k_dashboard;
    static const Program_t k_webHelper;

    CSystemProcessWatchdog(const Program_t& program, CProcessLifetime& lifetime,
                           const CClientList& clients)
        : m_program(program), m_lifetime(lifetime), m_clients(clients) {}

    void OnClientConnected(const ClientPtr& pClient) override;
    void OnClientDisconnected(const ClientPtr& pClient) override;
    void RunFrame();

private:
    bool IsWatched(const CAppCoreContext& client) const;
    bool IsStartWanted() const;
    void Start(const CAppCoreContext& lost);

    const Program_t& m_program;
    CProcessLifetime& m_lifetime;
    const CClientList& m_clients;
    std::mutex m_mutex;
    ClientPtr m_pLost; ///< Its process may live on, and connect again.
    /// What its starter set for it, of the variables that the program keeps, from the newest one
    /// that connected.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_startEnvironment;
    int m_nRestarts = 0;
};
