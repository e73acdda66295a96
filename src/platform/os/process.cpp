/*
 * Starts, finds, watches and signals processes through Linux pidfds and the text files under
 * /proc. Spawn prepares the child's streams, signals and environment, starts it and opens it as a
 * CProcess whose exit is then watched; a process reached through Open alone has no exit status
 * here. The searches narrow the ids in /proc to this user's, then keep those whose environment
 * leads ChooseRunFolder to the same folder as ours. A process can end between two steps, so a
 * failed look at /proc gives an empty result, not an error.
 */
#include "os/process.h"
#include "os/processenvironment.h"

#include "os/childreaper/childreaper.h"
#include "os/runfolder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace os {
namespace {

std::string ProcPath(uint32_t unProcessId, const char* pchEntry) {
    return "/proc/" + std::to_string(unProcessId) + "/" + pchEntry;
}

/// The zero-terminated texts of one of a process's files.
std::vector<std::string> ReadProcList(uint32_t unProcessId, const char* pchEntry) {
    const CFileDescriptor file(open(ProcPath(unProcessId, pchEntry).c_str(), O_RDONLY | O_CLOEXEC));
    std::string sAll;
    char buffer[4096];
    // Files under /proc report no useful size, so this reads until nothing more comes. A failed
    // open or read just ends the loop.
    for (ssize_t nRead; file && (nRead = read(file.Get(), buffer, sizeof(buffer))) > 0;)
        sAll.append(buffer, nRead);

    std::vector<std::string> texts;
    // Steps over each text and its zero: "a\0b\0" has texts at 0 and 2 and stops at 4. A last text
    // without a zero, as in "stat", is ended by the string's own.
    for (size_t unStart = 0; unStart < sAll.size(); unStart += texts.back().size() + 1)
        texts.emplace_back(sAll.c_str() + unStart);
    return texts;
}

// The check for '=' keeps the name PATH from matching "PATHEXT=x"; the size check comes first so
// that the index is in range.
bool Defines(std::string_view sEntry, std::string_view sName) {
    return sEntry.size() > sName.size() && sEntry.starts_with(sName) && sEntry[sName.size()] == '=';
}

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> entries;
    // environ itself may be null, as after clearenv.
    for (char** ppchEntry = environ; ppchEntry && *ppchEntry; ++ppchEntry)
        entries.emplace_back(*ppchEntry);
    return entries;
}

// Applies the choice of run folder to the given variables instead of our own, so that another
// process's folder can be worked out. The first entry of a name counts, and a missing variable
// looks the same as an empty one.
std::string RunFolderUnder(const std::vector<std::string>& environment) {
    return ChooseRunFolder([&](const char* pchName) {
        for (const std::string& sEntry : environment) {
            if (Defines(sEntry, pchName))
                return sEntry.substr(strlen(pchName) + 1);
        }
        return std::string();
    });
}

std::vector<std::string> ChildEnvironment(const SpawnOptions_t& options) {
    std::vector<std::string> entries = CurrentEnvironment();
    for (const auto& variable : options.environment) {
        // Removing first keeps each name that is set here to one entry. If options name a variable
        // twice, the later one decides: A=1 followed by A without a value leaves no A.
        std::erase_if(entries, [&](const auto& sEntry) { return Defines(sEntry, variable.first); });
        if (variable.second)
            entries.push_back(variable.first + "=" + *variable.second);
    }
    return entries;
}

// The pointers borrow from texts, which must outlive their use and stay unchanged; the null at the
// end is what exec takes as the end of the list.
std::vector<char*> ToArgv(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& sText : texts)
        pointers.push_back(const_cast<char*>(sText.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

/// What posix_spawn does between the fork and the exec.
struct SpawnSetup_t {
    explicit SpawnSetup_t(const SpawnOptions_t& options) {
        posix_spawn_file_actions_init(&actions);
        const int streams[] = {options.nInput, options.nOutput, options.nErrorOutput};
        for (int nStream = STDIN_FILENO; nStream <= STDERR_FILENO; ++nStream) {
            // The actions run in the order they are added: the streams are duplicated before the
            // close of everything above 2, which would otherwise close their sources.
            if (streams[nStream] >= 0)
                posix_spawn_file_actions_adddup2(&actions, streams[nStream], nStream);
            else if (options.bDetached)
                posix_spawn_file_actions_addopen(&actions, nStream, "/dev/null", O_RDWR, 0);
        }
        // The program that we are loaded into may have opened files without close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // Takes effect in the child before its exec, so a relative program path that contains a
        // slash is resolved from this folder.
        if (!options.sWorkingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.sWorkingFolder.c_str());

        posix_spawnattr_init(&attributes);
        // Blocked and ignored signals survive an exec. The child starts with none blocked and all
        // at their defaults, whatever the calling thread had set.
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        // The mask and the defaults set above count only with their flags.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  (options.bDetached ? POSIX_SPAWN_SETSID : 0));
    }

    // A copy would have the destructor release the same memory twice.
    SpawnSetup_t(const SpawnSetup_t&) = delete;

    ~SpawnSetup_t() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<uint32_t> ListOtherProcessesOfThisUser() {
    std::vector<uint32_t> ids;
    DIR* pFolder = opendir("/proc");
    if (!pFolder)
        return ids;
    while (const dirent* pEntry = readdir(pFolder)) {
        // Names that are no number, such as "self", become 0 and are skipped.
        const auto unId = static_cast<uint32_t>(strtoul(pEntry->d_name, nullptr, 10));
        struct stat status;
        if (unId != 0 && unId != GetCurrentProcessId() &&
            fstatat(dirfd(pFolder), pEntry->d_name, &status, 0) == 0 && status.st_uid == geteuid())
            ids.push_back(unId);
    }
    closedir(pFolder);
    return ids;
}

/// The process's environment once its program has started. A process that is still inside its
/// exec shows its new program already, but an empty command line and environment until the kernel
/// has laid them out, and whoever started it goes on before that: a look from there would take it
/// for a stranger. The kernel lays out the command line first and the environment after it, so the
/// command line is read first: an environment read after it that is still empty may only be late,
/// and is given a little longer before it counts as none. Kernel threads have no program, and
/// exited processes none either.
std::vector<std::string> ReadStartedEnvironment(uint32_t unProcessId) {
    constexpr auto k_patience = std::chrono::seconds(1);
    constexpr auto k_patienceOnceLaidOut = std::chrono::milliseconds(100);
    constexpr auto k_poll = std::chrono::milliseconds(1);
    auto deadline = std::chrono::steady_clock::now() + k_patience;
    bool bCommandLineSeen = false;
    for (;;) {
        const bool bHasCommandLine = !ReadProcList(unProcessId, "cmdline").empty();
        std::vector<std::string> environment = ReadProcList(unProcessId, "environ");
        const auto now = std::chrono::steady_clock::now();
        if (bHasCommandLine && !bCommandLineSeen) {
            bCommandLineSeen = true;
            // Only ever shortens the wait: a command line seen after 20 ms moves the end to 120
            // ms, one seen after 950 ms leaves it at 1000 ms.
            deadline = std::min(deadline, now + k_patienceOnceLaidOut);
        }
        // The calls into /proc are made only while the environment is empty, so the usual case
        // returns after one round.
        if (!environment.empty() || GetProcessExecutablePath(unProcessId).empty() ||
            !IsProcessRunning(unProcessId) || now >= deadline)
            return environment;
        std::this_thread::sleep_for(k_poll);
    }
}

std::vector<uint32_t> KeepThoseOfThisSystem(std::vector<uint32_t> ids) {
    const std::string sOurFolder = RunFolderUnder(CurrentEnvironment());
    std::erase_if(ids, [&](uint32_t unId) {
        // The running check is needed as well: a zombie's environment reads as empty, and the
        // folder chosen for that can equal ours.
        return RunFolderUnder(ReadStartedEnvironment(unId)) != sOurFolder ||
               !IsProcessRunning(unId);
    });
    return ids;
}

} // namespace

CResult<CProcess> CProcess::Spawn(const SpawnOptions_t& options) {
    if (options.arguments.empty())
        return CError(EINVAL);

    const SpawnSetup_t setup(options);
    const std::vector<std::string> environment = ChildEnvironment(options);
    pid_t id;
    // posix_spawnp returns its error number rather than setting errno. The temporary pointer lists
    // live until the call is over, and the strings behind them longer.
    if (const int nError =
            posix_spawnp(&id, options.arguments[0].c_str(), &setup.actions, &setup.attributes,
                         ToArgv(options.arguments).data(), ToArgv(environment).data()))
        return CError(nError);

    // A child that has already ended stays a zombie and keeps its id until it is waited for, so
    // the id still means our child here and in the kill below.
    auto process = Open(id);
    if (!process) {
        // A child that we could not follow would be nobody's to wait for: it does not run on.
        kill(id, SIGKILL);
        TEMP_FAILURE_RETRY(waitpid(id, nullptr, 0));
        return process;
    }
    process->m_pExit = WatchChild(process->m_process.Get());
    return process;
}

CResult<CProcess> CProcess::Open(uint32_t unProcessId) {
    // The descriptor stays bound to this one process, even if the id is given to another later. A
    // failed call leaves it invalid, with the reason in errno.
    CFileDescriptor process(static_cast<int>(syscall(SYS_pidfd_open, unProcessId, 0)));
    if (!process)
        return CError::Last();
    return CProcess(unProcessId, std::move(process));
}

// Swapping hands our old process to other, whose destructor then lets go of it; assigning an
// object to itself changes nothing.
CProcess& CProcess::operator=(CProcess&& other) noexcept {
    std::swap(m_unId, other.m_unId);
    std::swap(m_process, other.m_process);
    std::swap(m_pExit, other.m_pExit);
    return *this;
}

CProcess::~CProcess() = default;

bool CProcess::WaitForExit(CDeadline deadline) {
    if (!m_process.WaitReadable(deadline))
        return false;
    // Done before returning, so that ExitStatus can be asked next. A process from Open has no
    // m_pExit and is only waited for.
    if (m_pExit)
        m_pExit->Reap(m_process.Get(), true);
    return true;
}

std::optional<int> CProcess::ExitStatus() const {
    return m_pExit ? m_pExit->Status() : std::nullopt;
}

CStatus CProcess::Signal(ESignal eSignal) const {
    // Indexed by ESignal, so the order must match the enumeration: Interrupt is 2 and gives
    // SIGINT.
    constexpr int k_numbers[] = {SIGTERM, SIGKILL, SIGINT, SIGSTOP, SIGCONT};
    const int nSignal = k_numbers[static_cast<int>(eSignal)];
    if (syscall(SYS_pidfd_send_signal, m_process.Get(), nSignal, nullptr, 0) != 0)
        return CError::Last();
    return {};
}

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

std::string GetExecutablePath() {
    return GetProcessExecutablePath(GetCurrentProcessId());
}

bool IsProcessRunning(uint32_t unProcessId) {
    const auto process = CProcess::Open(unProcessId);
    // A zombie can still be opened, but its descriptor is readable at once, so it counts as
    // exited.
    return process && !process->HasExited();
}

bool IsProcessExiting(uint32_t unProcessId) {
    // After the name, which may hold blanks and parentheses: the state, then six numbers before
    // the kernel's flags.
    constexpr unsigned k_unExitingFlag = 0x4;
    const std::vector<std::string> stat = ReadProcList(unProcessId, "stat");
    // The last parenthesis ends the name, even in "42 (a) b) S 1 42 42 0 -1 4194308". From there
    // the scan takes S, skips five numbers and reads 4194308, which has the bit 0x4 set: exiting,
    // although the state is still S.
    const size_t unNameEnd = stat.empty() ? std::string::npos : stat.front().rfind(')');
    if (unNameEnd == std::string::npos)
        return true;
    char chState = 0;
    unsigned unFlags = 0;
    if (sscanf(stat.front().c_str() + unNameEnd + 1, " %c %*d %*d %*d %*d %*d %u", &chState,
               &unFlags) != 2)
        return true;
    return chState == 'Z' || chState == 'X' || (unFlags & k_unExitingFlag) != 0;
}

std::string GetProcessExecutablePath(uint32_t unProcessId) {
    char buffer[PATH_MAX];
    const ssize_t nLength = readlink(ProcPath(unProcessId, "exe").c_str(), buffer, sizeof(buffer));
    // readlink adds no zero and returns -1 on failure, which becomes length 0 and so an empty
    // path.
    std::string_view sPath(buffer, std::max<ssize_t>(nLength, 0));

    // The kernel's mark on a program that was replaced while it runs, as by an update.
    constexpr std::string_view k_sDeleted = " (deleted)";
    if (sPath.ends_with(k_sDeleted))
        sPath.remove_suffix(k_sDeleted.size());
    return std::string(sPath);
}

std::vector<std::string> GetProcessArguments(uint32_t unProcessId) {
    return ReadProcList(unProcessId, "cmdline");
}

std::vector<std::string> GetProcessEnvironment(uint32_t unProcessId) {
    return ReadProcList(unProcessId, "environ");
}

std::vector<uint32_t> ListProcessesOfThisSystem() {
    return KeepThoseOfThisSystem(ListOtherProcessesOfThisUser());
}

bool IsProcessOfThisSystem(uint32_t unProcessId) {
    if (unProcessId == GetCurrentProcessId())
        return true;
    struct stat status;
    // The empty entry makes the path "/proc/42/", the process's own folder, whose owner is
    // compared. The environment is read just once, without the wait of ReadStartedEnvironment.
    return unProcessId != 0 && stat(ProcPath(unProcessId, "").c_str(), &status) == 0 &&
           status.st_uid == geteuid() &&
           RunFolderUnder(ReadProcList(unProcessId, "environ")) ==
               RunFolderUnder(CurrentEnvironment()) &&
           IsProcessRunning(unProcessId);
}

std::vector<uint32_t> FindProcessesByName(std::string_view sFileName, bool bCaseSensitive) {
    const std::string sWanted(sFileName);
    const auto compare = bCaseSensitive ? strcmp : strcasecmp;
    std::vector<uint32_t> ids = ListOtherProcessesOfThisUser();
    std::erase_if(ids, [&](uint32_t unId) {
        const std::string sPath = GetProcessExecutablePath(unId);
        // Compares what follows the last slash: "/usr/bin/foo" gives "foo". An empty path, as of a
        // kernel thread, never matches.
        return sPath.empty() || compare(sPath.c_str() + sPath.rfind('/') + 1, sWanted.c_str()) != 0;
    });
    // Names are filtered first because this step may wait up to a second for a process whose
    // environment is empty.
    return KeepThoseOfThisSystem(std::move(ids));
}

void ReleaseFreedMemory() {
    malloc_trim(0);
}

void ReturnLargeBlocksWhenFreed() {
    // A bound that is set stays where it is.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

void KeepFreedHeapTop(size_t ulBytes) {
    // mallopt takes an int: 3 GiB would turn negative in the cast, so larger values stop at
    // INT_MAX.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(ulBytes, INT_MAX)));
}

} // namespace os
