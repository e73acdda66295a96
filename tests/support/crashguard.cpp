#include "support/crashguard.h"

#include "os/crashdump.h"

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace support {
namespace {

// Only system calls from here on: the handler runs in a process that may have crashed anywhere,
// the allocator included.

constexpr std::array k_fatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t k_unMaxProcesses = 32768;
constexpr size_t k_unMaxDescendants = 4096;
/// Each round finds the children of those stopped in the round before.
constexpr int k_nMaxRounds = 16;

struct Process_t {
    pid_t id;
    pid_t parent;
};

std::array<struct sigaction, k_fatalSignals.size()> g_previousActions;
std::array<Process_t, k_unMaxProcesses> g_processes;
std::array<pid_t, k_unMaxDescendants> g_descendants;
size_t g_unDescendantCount = 0;

pid_t ParseNumber(const char* pchText, const char** ppchEnd = nullptr) {
    pid_t id = 0;
    for (; *pchText >= '0' && *pchText <= '9'; ++pchText)
        id = id * 10 + (*pchText - '0');
    if (ppchEnd)
        *ppchEnd = pchText;
    return id;
}

/// The parent in /proc/<id>/stat, after the name in parentheses, which may hold any character.
pid_t ReadParent(int nProcFolder, const char* pchId) {
    char rchPath[32] = {};
    size_t unLength = 0;
    for (; pchId[unLength] && unLength < 20; ++unLength)
        rchPath[unLength] = pchId[unLength];
    for (const char ch : {'/', 's', 't', 'a', 't'})
        rchPath[unLength++] = ch;
    const int nFile = openat(nProcFolder, rchPath, O_RDONLY | O_CLOEXEC);
    if (nFile < 0)
        return 0;
    static char rchStat[1024];
    const ssize_t nRead = read(nFile, rchStat, sizeof(rchStat) - 1);
    close(nFile);
    if (nRead <= 0)
        return 0;
    rchStat[nRead] = '\0';
    const char* pchNameEnd = nullptr;
    for (const char* pch = rchStat; *pch; ++pch) {
        if (*pch == ')')
            pchNameEnd = pch;
    }
    // ") S 1234 ..."
    if (!pchNameEnd || pchNameEnd + 4 >= rchStat + nRead)
        return 0;
    return ParseNumber(pchNameEnd + 4);
}

/// Every process there is, with its parent.
size_t ListProcesses() {
    const int nProcFolder = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nProcFolder < 0)
        return 0;
    size_t unCount = 0;
    alignas(8) static char rchEntries[8192];
    long nRead;
    while ((nRead = syscall(SYS_getdents64, nProcFolder, rchEntries, sizeof(rchEntries))) > 0) {
        for (long nOffset = 0; nOffset < nRead;) {
            struct LinuxDirent_t {
                uint64_t ulInode;
                int64_t lOffset;
                unsigned short usLength;
                unsigned char ucType;
                char rchName[1];
            };
            const auto* pEntry = reinterpret_cast<const LinuxDirent_t*>(rchEntries + nOffset);
            nOffset += pEntry->usLength;
            const char* pchEnd = nullptr;
            const pid_t id = ParseNumber(pEntry->rchName, &pchEnd);
            if (id == 0 || *pchEnd != '\0' || unCount == g_processes.size())
                continue;
            g_processes[unCount++] = {id, ReadParent(nProcFolder, pEntry->rchName)};
        }
    }
    close(nProcFolder);
    return unCount;
}

bool IsDescendant(pid_t id) {
    for (size_t unIndex = 0; unIndex < g_unDescendantCount; ++unIndex) {
        if (g_descendants[unIndex] == id)
            return true;
    }
    return false;
}

/// Stops the children of this process and of those already stopped; false once there were none
/// left to stop.
bool StopNextGeneration() {
    const pid_t self = getpid();
    const size_t unCount = ListProcesses();
    bool bStopped = false;
    for (size_t unIndex = 0; unIndex < unCount; ++unIndex) {
        const Process_t& process = g_processes[unIndex];
        if ((process.parent == self || IsDescendant(process.parent)) && !IsDescendant(process.id) &&
            g_unDescendantCount < g_descendants.size()) {
            kill(process.id, SIGSTOP);
            g_descendants[g_unDescendantCount++] = process.id;
            bStopped = true;
        }
    }
    return bStopped;
}

void OnFatalSignal(int nSignal, siginfo_t* pInfo, void* /*pContext*/) {
    for (int nRound = 0; nRound < k_nMaxRounds && StopNextGeneration(); ++nRound) {
    }
    for (size_t unIndex = 0; unIndex < g_unDescendantCount; ++unIndex)
        kill(g_descendants[unIndex], SIGKILL);

    for (size_t unIndex = 0; unIndex < k_fatalSignals.size(); ++unIndex) {
        if (k_fatalSignals[unIndex] == nSignal)
            sigaction(nSignal, &g_previousActions[unIndex], nullptr);
    }
    // A fault that the kernel raised comes again as the instruction runs again; one that was sent
    // waits, blocked, until this handler returns.
    if (pInfo->si_code <= 0)
        raise(nSignal);
}

} // namespace

void KillDescendantsOnCrash() {
    // A stack that overflowed has no room for the handler.
    static const os::CSignalStack s_mainThreadsStack;
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t unIndex = 0; unIndex < k_fatalSignals.size(); ++unIndex)
        sigaction(k_fatalSignals[unIndex], &action, &g_previousActions[unIndex]);
}

} // namespace support
