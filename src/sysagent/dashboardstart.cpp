#include "sysagent/dashboardstart.h"

#include "os/names.h"
#include "os/thread.h"
#include "sysagent/signedcopies.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vr;

namespace {

/// What the dashboard takes over from the server's environment: how to reach the desktop and
/// which system to join.
constexpr const char* k_inheritedVariables[] = {"DISPLAY", "XAUTHORITY", "LUMETRA_RUN_DIR"};
constexpr char k_szDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

/// The owner of a process, by its entry in /proc; nothing once it has gone.
std::optional<uid_t> GetProcessUser(uint32_t unProcessId) {
    struct stat status;
    if (unProcessId == 0 || stat(("/proc/" + std::to_string(unProcessId)).c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

struct ConsoleUser_t {
    std::string sName;
    uid_t unUserId;
    gid_t unGroupId;
    std::vector<gid_t> groups;
    std::string sHome;
    std::string sShell;
};

std::optional<ConsoleUser_t> FindConsoleUser(uint32_t unServerProcessId) {
    const auto user = GetProcessUser(unServerProcessId);
    if (!user) {
        errno = ESRCH;
        return std::nullopt;
    }
    passwd entry;
    passwd* pFound = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(*user, &entry, buffer.data(), buffer.size(), &pFound) != 0 || !pFound) {
        errno = errno ? errno : ENOENT;
        return std::nullopt;
    }
    ConsoleUser_t console{entry.pw_name, entry.pw_uid,  entry.pw_gid, {},
                          entry.pw_dir,  entry.pw_shell};
    int nGroups = 64;
    console.groups.resize(nGroups);
    if (getgrouplist(entry.pw_name, entry.pw_gid, console.groups.data(), &nGroups) < 0) {
        console.groups.resize(nGroups);
        getgrouplist(entry.pw_name, entry.pw_gid, console.groups.data(), &nGroups);
    }
    console.groups.resize(nGroups);
    return console;
}

/// Fresh from the user's account, plus the desktop and system of the server.
std::optional<std::vector<std::string>> BuildEnvironment(const ConsoleUser_t& user,
                                                         uint32_t unServerProcessId) {
    const auto environ = ReadFileBytes("/proc/" + std::to_string(unServerProcessId) + "/environ");
    if (environ.empty()) {
        errno = errno ? errno : ENOENT;
        return std::nullopt;
    }
    std::vector<std::string> environment{"HOME=" + user.sHome, "USER=" + user.sName,
                                         "LOGNAME=" + user.sName, "SHELL=" + user.sShell,
                                         std::string("PATH=") + k_szDefaultPath};
    const std::string_view svAll(reinterpret_cast<const char*>(environ.data()), environ.size());
    for (size_t unStart = 0; unStart < svAll.size();) {
        const size_t unEnd = std::min(svAll.find('\0', unStart), svAll.size());
        const std::string_view svEntry = svAll.substr(unStart, unEnd - unStart);
        for (const char* pchName : k_inheritedVariables) {
            if (svEntry.starts_with(std::string(pchName) + "="))
                environment.emplace_back(svEntry);
        }
        unStart = unEnd + 1;
    }
    return environment;
}

std::vector<char*> ToPointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// Only async-signal-safe calls: the service has other threads.
[[noreturn]] void BecomeUserAndRun(const ConsoleUser_t& user, char* const* ppArguments,
                                   char* const* ppEnvironment, int nReport) {
    int nError = 0;
    if (setsid() < 0 || setgroups(user.groups.size(), user.groups.data()) != 0 ||
        setresgid(user.unGroupId, user.unGroupId, user.unGroupId) != 0 ||
        setresuid(user.unUserId, user.unUserId, user.unUserId) != 0)
        nError = errno;
    if (nError == 0) {
        execve(ppArguments[0], ppArguments, ppEnvironment);
        nError = errno;
    }
    [[maybe_unused]] const ssize_t nWritten = write(nReport, &nError, sizeof(nError));
    _exit(127);
}

/// Starts the program detached from the service: a go-between exits at once, so that the program
/// is nobody's child here. 0, or the error of the start.
int SpawnAsUser(const ConsoleUser_t& user, std::string sProgram,
                std::vector<std::string> environment) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    std::vector<std::string> arguments{std::move(sProgram)};
    const auto argv = ToPointers(arguments);
    const auto envp = ToPointers(environment);

    const pid_t nBetween = fork();
    if (nBetween == 0) {
        close(report[0]);
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (fork() == 0)
            BecomeUserAndRun(user, argv.data(), envp.data(), report[1]);
        _exit(0);
    }
    close(report[1]);
    int nError = nBetween < 0 ? errno : 0;
    if (nBetween > 0) {
        waitpid(nBetween, nullptr, 0);
        int nReported = 0;
        if (read(report[0], &nReported, sizeof(nReported)) == sizeof(nReported))
            nError = nReported;
    }
    close(report[0]);
    return nError;
}

} // namespace

EVRInitError StartDashboardAsUser(uint32_t unServerProcessId) {
    const auto user = FindConsoleUser(unServerProcessId);
    if (!user) {
        LogWithLevel(LogLevel_Warning, "WTSQueryUserToken failed: %s.\n", std::strerror(errno));
        return VRInitError_Init_MenuShellTokenFailure;
    }
    auto environment = BuildEnvironment(*user, unServerProcessId);
    if (!environment) {
        LogWithLevel(LogLevel_Warning, "CreateEnvironmentBlock failed: %s.\n",
                     std::strerror(errno));
        return VRInitError_Init_MenuShellEnvironmentFailure;
    }
    std::string sCommon;
    if (!BGetLumetraCommonPath(sCommon)) {
        LogWithLevel(LogLevel_Warning, "BGetLumetraCommonPath failed.");
        return VRInitError_Init_MenuShellPathFailure;
    }
    const std::string sProgram = JoinPath(sCommon, os::MapPlatformName("menushell.exe"));
    LogInfo("Launching process %s.\n", sProgram.c_str());
    if (const int nError = SpawnAsUser(*user, sProgram, std::move(*environment))) {
        LogWithLevel(LogLevel_Warning, "CreateProcessAsUser failed: %s.\n", std::strerror(nError));
        return VRInitError_Init_MenuShellStartupFailed;
    }
    LogInfo("Started menushell.");
    return VRInitError_None;
}

bool SetDisplayHostGpuPriority(uint32_t unHostProcessId, uint32_t unServerProcessId) {
    const auto host = GetProcessUser(unHostProcessId);
    const auto server = GetProcessUser(unServerProcessId);
    if (!host || !server || *host != *server) {
        LogInfo("SysAgent: Failed to open process!\n");
        return false;
    }
    // Ahead of every ordinary thread of the machine, as its own time-critical threads would be
    // where its user may; the highest niceness where even root may not.
    const os::CResult<uint32_t> raised = os::SetProcessRealtime(unHostProcessId);
    if (raised) {
        LogInfo("SysAgent: the %u threads of process %u run ahead of ordinary ones (real-time "
                "round robin)\n",
                *raised, unHostProcessId);
        return true;
    }
    constexpr int k_nHighestPriority = -20;
    if (const os::CStatus niceness = os::SetProcessNiceness(unHostProcessId, k_nHighestPriority);
        !niceness) {
        LogInfo("SysAgent: D3DKMTSetProcessSchedulingPriorityClass failed with status=%d!\n",
                niceness.Error().Code());
        return false;
    }
    LogInfo("SysAgent: the threads of process %u stay ordinary ones at niceness %d: %s\n",
            unHostProcessId, k_nHighestPriority, raised.Error().Text().c_str());
    return true;
}
