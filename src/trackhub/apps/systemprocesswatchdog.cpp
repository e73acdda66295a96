/*
 * Restarts one system program, described by a Program_t, after its client has disconnected and its
 * process has ended. OnClientConnected saves the environment variables that the program keeps,
 * OnClientDisconnected records the lost client, and RunFrame decides on a restart and hands over
 * to Start. The dashboard and the web helper share this logic and differ only in their Program_t.
 * m_mutex guards the lost client and the saved variables.
 */
#include "trackhub/apps/systemprocesswatchdog.h"

#include "os/process.h"
#include "os/processenvironment.h"
#include "vrcore/commandline.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"

#include <algorithm>

namespace {

constexpr int k_nMostRestarts = 10;

bool IsDashboardRunning() {
    return IsProcessRunningByName("menushell");
}

bool IsWebHelperRunning() {
    // Asks for the held instance lock, where the dashboard is looked for by process name.
    return CSingleInstanceLock::IsHeld(k_pchWebHelperInstanceName);
}

/// The dashboard process starts without arguments, and leaves its watchdog with "-noAutoRestart".
std::vector<std::string> DashboardArguments(const CAppCoreContext& lost) {
    // The first element is the program that Start runs. Its folder comes from the path registry,
    // and only the file name from the lost client, whose own arguments are dropped.
    return {JoinPath(PathRegistry_GetBinPath(), GetFileName(lost.GetExecutablePath()))};
}

/// The web helper gets back the language that its starter gave it.
std::vector<std::string> WebHelperArguments(const CAppCoreContext& lost) {
    std::vector<std::string> arguments = lost.GetArguments();
    // Start takes the front element as the program to run, so the path has to come before the
    // client's arguments.
    arguments.insert(arguments.begin(), lost.GetExecutablePath());
    return arguments;
}

} // namespace

// What differs between the watched programs. A null pchSkipVariable means that no variable
// prevents a restart, and an empty keptVariables makes OnClientConnected return at once.
struct CSystemProcessWatchdog::Program_t {
    const char* pchProgram; ///< The file name of its browser or main process.
    const char* pchTitle;
    bool (*isRunning)();
    std::vector<std::string> (*makeArguments)(const CAppCoreContext& lost);
    /// Set by tests that start the program themselves, as for the client library's start.
    const char* pchSkipVariable;
    /// A connected status app starts it again itself, as it started it.
    bool bLeftToStatusApp;
    /// What its starter sets in its environment, which a restart sets as the starter did.
    std::vector<const char*> keptVariables;
};

const CSystemProcessWatchdog::Program_t CSystemProcessWatchdog::k_dashboard{
    .pchProgram = "menushell",
    .pchTitle = "dashboard",
    .isRunning = &IsDashboardRunning,
    .makeArguments = &DashboardArguments,
    .pchSkipVariable = nullptr,
    .bLeftToStatusApp = false,
    .keptVariables = {}};
const CSystemProcessWatchdog::Program_t CSystemProcessWatchdog::k_webHelper{
    .pchProgram = "webshell",
    .pchTitle = "web helper",
    .isRunning = &IsWebHelperRunning,
    .makeArguments = &WebHelperArguments,
    .pchSkipVariable = "LUMETRA_SKIP_WEB_HELPER",
    .bLeftToStatusApp = true,
    .keptVariables = {"LUMETRA_GPU_LUID", "QuarnAppId", "QuarnGameId"}};

// Applies to connecting and to leaving clients alike, so a process with "-noAutoRestart" neither
// replaces the saved variables nor causes a restart.
bool CSystemProcessWatchdog::IsWatched(const CAppCoreContext& client) const {
    return GetFileName(client.GetExecutablePath()) == m_program.pchProgram &&
           !CCommandLine(client.GetArguments()).Has("-noAutoRestart");
}

void CSystemProcessWatchdog::OnClientConnected(const ClientPtr& pClient) {
    if (m_program.keptVariables.empty() || !IsWatched(*pClient))
        return;
    // Read while the process is connected, because it may be gone by the time of the restart. This
    // and the search below run before the lock is taken, so they do not hold up RunFrame.
    const std::vector<std::string> environment = os::GetProcessEnvironment(pClient->GetProcessId());
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
    for (const char* pchName : m_program.keptVariables) {
        // The equals sign keeps a longer name with the same beginning from matching. From
        // "QuarnAppId=42" the value "42" is saved; a variable that is not found is saved as
        // nullopt, so that its absence reaches Start too.
        const std::string sPrefix = std::string(pchName) + "=";
        const auto found = std::ranges::find_if(
            environment, [&](const std::string& sEntry) { return sEntry.starts_with(sPrefix); });
        kept.emplace_back(pchName, found == environment.end()
                                       ? std::nullopt
                                       : std::optional(found->substr(sPrefix.size())));
    }
    const std::scoped_lock lock(m_mutex);
    m_startEnvironment = std::move(kept);
}

void CSystemProcessWatchdog::OnClientDisconnected(const ClientPtr& pClient) {
    if (IsWatched(*pClient)) {
        const std::scoped_lock lock(m_mutex);
        m_pLost = pClient;
    }
}

void CSystemProcessWatchdog::RunFrame() {
    const std::scoped_lock lock(m_mutex);
    if (!m_pLost || IsProcessRunning(m_pLost->GetProcessId()))
        return;
    // Taken out before IsStartWanted, so a loss that is turned down is not looked at again. If a
    // status app is connected now, its later end does not bring the restart back.
    const ClientPtr pLost = std::exchange(m_pLost, nullptr);
    if (!IsStartWanted())
        return;
    // The tenth restart still takes place; the loss after it is only logged.
    if (m_nRestarts == k_nMostRestarts) {
        LogWithLevel(LogLevel_Error, "The %s has stopped too often to be started again\n",
                     m_program.pchTitle);
        return;
    }
    LogInfo("The %s has stopped. Restart %d of %d\n", m_program.pchTitle, ++m_nRestarts,
            k_nMostRestarts);
    Start(*pLost);
}

bool CSystemProcessWatchdog::IsStartWanted() const {
    if (m_lifetime.IsQuitting() || m_program.isRunning())
        return false;
    // Any value that is not empty prevents the restart, even "0".
    if (m_program.pchSkipVariable &&
        !GetEnvironmentVariableAsString(m_program.pchSkipVariable).empty())
        return false;
    return !m_program.bLeftToStatusApp ||
           !m_clients.FindClientByType(vr::VRApplication_StatusPanel);
}

// Runs with m_mutex held by RunFrame, as it reads m_startEnvironment. A failed start has already
// been counted and is not tried again until another watched client is lost.
void CSystemProcessWatchdog::Start(const CAppCoreContext& lost) {
    // The saved variables are not moved out, so they remain for a further restart until a new
    // watched client connects and replaces them.
    os::SpawnOptions_t options{.arguments = m_program.makeArguments(lost),
                               .environment = m_startEnvironment,
                               .bDetached = true};
    // Set after the initializer because it derives from the finished arguments: the program runs
    // in its own folder.
    options.sWorkingFolder = StripFilename(options.arguments.front());
    if (const auto process = os::CProcess::Spawn(options); !process) {
        LogWithLevel(LogLevel_Error, "Unable to start %s: %s\n", options.arguments.front().c_str(),
                     GetSystemErrorString(process.Error().Code()).c_str());
    }
}
