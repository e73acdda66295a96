/*
 * Watches for the loss of a dashboard client and starts its program again. OnClientDisconnected
 * only records the client; RunFrame acts on it, once that client's process has ended. Both take
 * m_mutex, which guards the recorded client.
 */
#include "trackhub/apps/dashboardwatchdog.h"

#include "vrcore/commandline.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"

namespace {

constexpr const char* k_pchDashboardProgram = "menushell";
constexpr int k_nMostRestarts = 10;

} // namespace

void CDashboardWatchdog::OnClientDisconnected(const ClientPtr& pClient) {
    if (GetFileName(pClient->GetExecutablePath()) == k_pchDashboardProgram &&
        !CCommandLine(pClient->GetArguments()).Has("-noAutoRestart")) {
        const std::scoped_lock lock(m_mutex);
        m_pLostDashboard = pClient;
    }
}

void CDashboardWatchdog::RunFrame() {
    const std::scoped_lock lock(m_mutex);
    if (!m_pLostDashboard || IsProcessRunning(m_pLostDashboard->GetProcessId()))
        return;
    // Forgotten before the checks below, so each loss is dealt with once, even when no restart
    // follows.
    m_pLostDashboard.reset();
    if (m_lifetime.IsQuitting() || IsProcessRunningByName(k_pchDashboardProgram))
        return;
    // With k_nMostRestarts at 10, a count of 9 still gives "Restart 10 of 10", and the next loss
    // ends here. The count does not go down again.
    if (m_nRestarts == k_nMostRestarts) {
        LogWithLevel(LogLevel_Error, "The dashboard has stopped too often to be started again\n");
        return;
    }

    LogInfo("The dashboard has stopped. Restart %d of %d\n", ++m_nRestarts, k_nMostRestarts);
    const std::string sProgram = JoinPath(PathRegistry_GetBinPath(), k_pchDashboardProgram);
    if (std::string sError; !SpawnProcess(sProgram, {}, {}, nullptr, &sError))
        LogWithLevel(LogLevel_Error, "Unable to start %s: %s\n", sProgram.c_str(), sError.c_str());
}
