/*
 * Decides when the server ends: on a request to quit, when the master process is lost and does not
 * return in time, or when nobody has needed it for a while. Message handlers and client list
 * callbacks record deadlines and send quit events under m_mutex; RunFrame, called repeatedly,
 * compares those deadlines with the clock and acts on them. Once quitting has begun it is not
 * taken back, and RunFrame sets m_bFinished when the clients have left or used up their allowance.
 */
#include "trackhub/core/clients/processlifetime.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <algorithm>

using namespace vr;

namespace {

// In seconds.
constexpr double k_flFirstClientWait = 20;
constexpr double k_flStatusPanelWait = 10;
// Replaces the client's default of 5 seconds, and like it counts from when the client was told to
// quit, not from the acknowledgement.
constexpr double k_flAcknowledgedQuitAllowance = 60;
constexpr double k_flRestartingMasterWait = 10;
constexpr double k_flCorruptedMasterWait = 2;
constexpr int k_nMostMasterRestarts = 10;
/// Less than the five that a refused client gives its server before it kills it.
constexpr double k_flIdlePeriod = 2;

} // namespace

// The first idle deadline is longer than the later ones, to give a first client time to arrive. It
// holds until a frame that is not idle replaces it in CheckIdleness.
CProcessLifetime::CProcessLifetime(CClientList& clients, CEventQueue& events,
                                   bool bWaitForStatusPanel)
    : m_clients(clients), m_events(events), m_bWaitForStatusPanel(bWaitForStatusPanel),
      m_flIdleShutdownAt(GetSecondsSinceStart() + k_flFirstClientWait) {}

void CProcessLifetime::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_QuitProcessRequest, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto& request, auto& response) {
            if (request.process_id() != 0) {
                response.set_success(QuitProcess(request.process_id(), request.force()));
                return true;
            }
            LogInfo("Process %s has initiated a quit all%s\n", sender.GetName().c_str(),
                    request.for_restart() ? " in preparation for a restart" : "");
            // The status app restarts the system through its own restart program, once it
            // has ended.
            const bool bRestartsItself = sender.GetApplicationType() == VRApplication_StatusPanel;
            // A restart asked for by the status panel is handled as a plain quit, so m_bRestart
            // stays unset and the system is not started twice.
            request.for_restart() && !bRestartsItself ? Restart() : QuitAllProcesses();
            response.set_success(true);
            return true;
        });
    connection.RegisterHandler<VRMsg_SetMasterProcess, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto& request, auto&) {
            // A lost master is started again from what its process was started with: only the
            // process itself may ask to be the master.
            if (request.process_id() != sender.GetProcessId()) {
                LogWithLevel(LogLevel_Warning,
                             "Refused %s as the master process: it named another process (%u)\n",
                             sender.GetName().c_str(), request.process_id());
                return true;
            }
            SetMasterProcess(request.process_id());
            return true;
        });
    connection.RegisterHandler<VRMsg_SetMasterProcessRestartHint, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto& request, auto& response) {
            response.set_accepted(AcceptRestartHint(sender, request.process_id()));
            return true;
        });
    connection.RegisterHandler<VRMsg_AcknowledgeQuit_Exiting, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto&) {
            AcknowledgeQuit(sender);
            return true;
        });
}

// Works for connected clients; an unknown process id or one that cannot be opened gives false. An
// unforced quit returns true once the client has been asked, not once it has ended.
bool CProcessLifetime::QuitProcess(uint32_t unProcessId, bool bForce) {
    const std::scoped_lock lock(m_mutex);
    const ClientPtr pClient = m_clients.FindClientByProcessId(unProcessId);
    if (!pClient)
        return false;
    auto process = os::CProcess::Open(unProcessId);
    if (!process)
        return false;

    LogInfo("%s %s to quit\n", bForce ? "Forcing" : "Asking", pClient->GetName().c_str());
    SendQuitEvent(unProcessId, bForce);
    if (bForce)
        return static_cast<bool>(process->Signal(os::ESignal::Kill));
    // A repeated request keeps the first entry and its clock: asked at 100 and again at 103 with
    // an allowance of 5, the client is still overdue at 105.
    if (std::ranges::count(m_quittingClients, pClient, &QuittingClient_t::pClient) == 0)
        m_quittingClients.push_back({pClient, std::move(*process), GetSecondsSinceStart()});
    return true;
}

void CProcessLifetime::QuitAllProcesses() {
    const std::scoped_lock lock(m_mutex);
    StartQuittingAll();
}

void CProcessLifetime::Restart() {
    // Set before quitting starts, and also when it is already under way: a restart request then
    // still turns the running shutdown into a restart.
    m_bRestart = true;
    QuitAllProcesses();
}

// The caller holds m_mutex, which is why RunFrame and CheckIdleness use this and not
// QuitAllProcesses.
void CProcessLifetime::StartQuittingAll() {
    // The first call alone sends the events and sets m_flAllToldAt, so later calls cannot extend
    // the shutdown.
    if (m_bQuitting.exchange(true))
        return;
    m_flAllToldAt = GetSecondsSinceStart();
    for (const ClientPtr& pClient : m_clients.GetClients())
        SendQuitEvent(pClient->GetProcessId(), false);
}

void CProcessLifetime::SendQuitEvent(uint32_t unProcessId, bool bForced) {
    m_events.QueueProcessEvent(VREvent_Quit, {.unPid = unProcessId, .bForced = bForced},
                               unProcessId);
}

void CProcessLifetime::AcknowledgeQuit(CAppCoreContext& client) {
    client.SetQuitAllowance(k_flAcknowledgedQuitAllowance);
    // Without a target process id this reaches everybody, unlike the quit event itself.
    m_events.QueueProcessEvent(VREvent_QuitAcknowledged, {.unPid = client.GetProcessId()});
}

void CProcessLifetime::SetMasterProcess(uint32_t unProcessId) {
    // Read now: once it has died, nothing says any more how it was started.
    std::vector<std::string> command = os::GetProcessArguments(unProcessId);
    // The first argument is whatever the starter passed and need not be a usable path, so the real
    // executable path takes its place.
    if (!command.empty())
        command.front() = os::GetProcessExecutablePath(unProcessId);
    // An empty command marks a master that cannot be started again; IsMasterRestartWanted tests
    // for it.
    if (!command.empty() && command.front().empty())
        command.clear();

    const std::scoped_lock lock(m_mutex);
    m_unMasterProcessId = unProcessId;
    m_masterCommand = std::move(command);
    // A new master cancels what was pending for the previous one: its restart hint, its relaunch
    // and the countdown to quitting. m_nMasterRestarts is kept, so the limit spans successive
    // masters.
    m_bMasterWillRestart = false;
    m_unMasterToRestart.reset();
    m_quitAllAt.reset();
    LogInfo("Process %u is the master process\n", unProcessId);
}

bool CProcessLifetime::AcceptRestartHint(const CAppCoreContext& sender, uint32_t unProcessId) {
    const std::scoped_lock lock(m_mutex);
    // The test for 0 keeps a hint naming process 0 from matching while no master is set.
    if (sender.GetApplicationType() != VRApplication_StatusPanel || m_unMasterProcessId == 0 ||
        m_unMasterProcessId != unProcessId) {
        return false;
    }
    m_bMasterWillRestart = true;
    return true;
}

void CProcessLifetime::OnClientConnected(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    // Once one client has asked for it, this stays set after that client leaves, and rules out the
    // idle shutdown from then on.
    m_bKeepAlive |= JsonGetBool(pClient->GetStartupInfo(), "keepalive");
    // The same process has reconnected, so the countdown that OnMasterLost began is over. A
    // relaunched master has a new id and ends it through SetMasterProcess instead.
    if (pClient->GetProcessId() == m_unMasterProcessId)
        m_quitAllAt.reset();

    if (pClient->GetApplicationType() == VRApplication_StatusPanel)
        m_flStatusPanelDueAt = 0;
    else if (m_bWaitForStatusPanel)
        m_flStatusPanelDueAt = GetSecondsSinceStart() + k_flStatusPanelWait;
    // Cleared by the first client of any type, so the ten seconds run from that connect and later
    // clients cannot push them back.
    m_bWaitForStatusPanel = false;

    // The others were told between this one's last check and now.
    if (m_bQuitting)
        SendQuitEvent(pClient->GetProcessId(), false);
}

void CProcessLifetime::OnClientDisconnected(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    // Drops the entry so that KillOverdueClients no longer signals a client that has let go.
    m_quittingClients.remove_if([&](const auto& entry) { return entry.pClient == pClient; });
    // During a shutdown the master is expected to leave, so no countdown or relaunch is begun.
    if (pClient->GetProcessId() == m_unMasterProcessId && !m_bQuitting)
        OnMasterLost(*pClient);
}

// Picks how long to wait for the master, testing the most specific cause first. Nothing quits
// here: the deadline is left for RunFrame, and a wait of 0 takes effect in its next pass.
void CProcessLifetime::OnMasterLost(const CAppCoreContext& master) {
    double flWait = 0;
    // The exchange uses the hint up, so it covers one loss and the next needs a new hint.
    if (std::exchange(m_bMasterWillRestart, false)) {
        flWait = k_flRestartingMasterWait;
        LogWithLevel(LogLevel_Warning,
                     "Lost master process %u due to restart hint. Quitting all in %g seconds if it "
                     "doesn't reconnect. \n",
                     m_unMasterProcessId, flWait);
    } else if (master.IsPipeCorrupted()) {
        flWait = k_flCorruptedMasterWait;
        LogWithLevel(LogLevel_Warning,
                     "Lost master process %u due to pipe corruption. Quitting all in %g seconds if "
                     "it doesn't reconnect. \n",
                     m_unMasterProcessId, flWait);
    } else if (os::IsProcessExiting(m_unMasterProcessId) && IsMasterRestartWanted()) {
        // It died without quitting, where one that lets go of its connection and lives on has
        // left the system on purpose: the person's applications live on with a new one.
        flWait = k_flRestartingMasterWait;
        // Noted for RunFrame, because the old process may still be ending.
        m_unMasterToRestart = m_unMasterProcessId;
        LogWithLevel(
            LogLevel_Warning,
            "Lost master process %u for an unknown reason. Starting it again; quitting all "
            "in %g seconds if it doesn't reconnect. \n",
            m_unMasterProcessId, flWait);
    } else {
        LogWithLevel(LogLevel_Warning,
                     "Lost master process %u for an unknown reason. Quitting all immediately. \n",
                     m_unMasterProcessId);
    }
    m_quitAllAt = GetSecondsSinceStart() + flWait;
}

bool CProcessLifetime::IsMasterRestartWanted() const {
    if (m_masterCommand.empty())
        return false;
    // The count rises with successful starts, so the tenth is the last.
    if (m_nMasterRestarts == k_nMostMasterRestarts) {
        LogWithLevel(LogLevel_Error,
                     "The master process has stopped too often to be started again\n");
        return false;
    }
    return true;
}

void CProcessLifetime::StartLostMaster(double flNow) {
    // Cleared before anything can fail, so each loss leads to at most one attempt.
    m_unMasterToRestart.reset();
    // One started by the person meanwhile becomes the master itself.
    if (!os::FindProcessesByName(GetFileName(m_masterCommand.front())).empty())
        return;
    const auto process = os::CProcess::Spawn({.arguments = m_masterCommand, .bDetached = true});
    if (!process) {
        LogWithLevel(LogLevel_Error, "Unable to start %s: %s\n", m_masterCommand.front().c_str(),
                     GetSystemErrorString(process.Error().Code()).c_str());
        // RunFrame tests this deadline right after the call with the same flNow, so quitting
        // starts in the same pass.
        m_quitAllAt = flNow;
        return;
    }
    // The arguments also advance the restart count, so the limit depends on this call. The
    // deadline is not extended: with a master lost at 100 and gone at 104, the new one has until
    // 110 to register.
    LogInfo("The master process had stopped: started it again, %d of %d times\n",
            ++m_nMasterRestarts, k_nMostMasterRestarts);
}

// The order matters: a failed relaunch sets the deadline tested next, and quitting begun by either
// check below can finish in this same pass if no client is connected.
void CProcessLifetime::RunFrame(bool bIdle) {
    const std::scoped_lock lock(m_mutex);
    const double flNow = GetSecondsSinceStart();
    KillOverdueClients(flNow);
    // Its successor could not tell the lost one, still ending, from a running instance.
    if (m_unMasterToRestart && !m_bQuitting && !os::IsProcessRunning(*m_unMasterToRestart))
        StartLostMaster(flNow);
    if (m_quitAllAt && flNow >= *m_quitAllAt)
        StartQuittingAll();
    // While a lost master is awaited the server counts as busy, so the shorter idle period cannot
    // cut that wait short.
    if (!m_bQuitting)
        CheckIdleness(bIdle && !m_quitAllAt, flNow);
    if (m_bQuitting && !IsAnybodyStillQuitting(flNow))
        m_bFinished = true;
}

void CProcessLifetime::KillOverdueClients(double flNow) {
    m_quittingClients.remove_if([&](const QuittingClient_t& entry) {
        // Read afresh in each pass, so an acknowledgement that arrives in time still helps: told
        // at 100, the client is due at 105, or at 160 once it has acknowledged.
        const double flAllowance = entry.pClient->GetQuitAllowance();
        if (flNow < entry.flToldAt + flAllowance)
            return false;
        LogWithLevel(LogLevel_Warning, "Killing %s, which has not quit after %g seconds\n",
                     entry.pClient->GetName().c_str(), flAllowance);
        static_cast<void>(entry.process.Signal(os::ESignal::Kill));
        return true;
    });
}

void CProcessLifetime::CheckIdleness(bool bIdle, double flNow) {
    if (!bIdle || m_bKeepAlive) {
        // Each busy frame moves the deadline ahead: if the last one was at 50, the shutdown comes
        // at 52, or later if the status panel is still due.
        m_flIdleShutdownAt = flNow + k_flIdlePeriod;
    } else if (flNow >= std::max(m_flIdleShutdownAt, m_flStatusPanelDueAt)) {
        LogInfo("Shutting down because nobody is connected\n");
        StartQuittingAll();
    }
}

// Clients past their allowance no longer hold up the end, even if still connected. Everyone is
// measured from m_flAllToldAt, including those that connected afterwards; with no clients the
// answer is false at once.
bool CProcessLifetime::IsAnybodyStillQuitting(double flNow) const {
    return std::ranges::any_of(m_clients.GetClients(), [&](const ClientPtr& pClient) {
        return flNow < m_flAllToldAt + pClient->GetQuitAllowance();
    });
}
