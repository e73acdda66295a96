#pragma once

#include "os/process.h"
#include "trackhub/core/clients/clientlist.h"
#include "trackhub/core/clients/eventqueue.h"

#include <list>
#include <optional>
#include <string>
#include <vector>

/// Decides when clients and the server itself end: quit requests, the master process, restarts and
/// the idle shutdown. For any thread. It calls nothing but the client list and the event queue,
/// and starts a master process again that died without quitting.
class CProcessLifetime final : public IClientListener {
public:
    /// With bWaitForStatusPanel the server stays a while longer for that program to connect.
    CProcessLifetime(CClientList& clients, CEventQueue& events, bool bWaitForStatusPanel);

    void RegisterHandlers(CConnectionThread& connection);

    /// Tells a client to quit, and kills it when it is still connected after its allowance; with
    /// bForce, at once. False for a process that is no client.
    bool QuitProcess(uint32_t unProcessId, bool bForce = false);

    /// Tells every client to quit. The server ends when they have gone or their allowance is over.
    void QuitAllProcesses();

    /// The same, and the system starts again afterwards.
    void Restart();

    /// True from the moment that all were told to quit; nobody may connect any more.
    bool IsQuitting() const { return m_bQuitting; }

    /// True when the main loop is to end.
    bool IsFinished() const { return m_bFinished; }
    bool WantsRestart() const { return m_bRestart; }

    /// The server is idle while nobody is connected and nothing else needs it.
    void RunFrame(bool bIdle);

    void OnClientConnected(const ClientPtr& pClient) override;
    void OnClientDisconnected(const ClientPtr& pClient) override;

private:
    struct QuittingClient_t {
        ClientPtr pClient;
        os::CProcess process;
        double flToldAt;
    };

    bool AcceptRestartHint(const CAppCoreContext& sender, uint32_t unProcessId);
    void SetMasterProcess(uint32_t unProcessId);
    void AcknowledgeQuit(CAppCoreContext& client);
    void SendQuitEvent(uint32_t unProcessId, bool bForced);

    // These need m_mutex.
    void OnMasterLost(const CAppCoreContext& master);
    bool IsMasterRestartWanted() const;
    void StartLostMaster(double flNow);
    void StartQuittingAll();
    void KillOverdueClients(double flNow);
    void CheckIdleness(bool bIdle, double flNow);
    bool IsAnybodyStillQuitting(double flNow) const;

    CClientList& m_clients;
    CEventQueue& m_events;
    std::atomic<bool> m_bQuitting = false;
    std::atomic<bool> m_bFinished = false;
    std::atomic<bool> m_bRestart = false;

    /// Guards all below. Times are seconds since the timer's start.
    std::mutex m_mutex;
    std::list<QuittingClient_t> m_quittingClients;
    double m_flAllToldAt = 0;

    uint32_t m_unMasterProcessId = 0;
    bool m_bMasterWillRestart = false;
    std::optional<double> m_quitAllAt; ///< Unless the master process comes back.
    /// How the master process was started, the program first, read when it became the master.
    std::vector<std::string> m_masterCommand;
    /// A master that died without quitting, started again once its process has ended.
    std::optional<uint32_t> m_unMasterToRestart;
    int m_nMasterRestarts = 0; ///< Over the server's life, so that one that keeps dying is left.

    bool m_bWaitForStatusPanel;
    bool m_bKeepAlive = false;
    double m_flIdleShutdownAt;
    double m_flStatusPanelDueAt = 0;
};
