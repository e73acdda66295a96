#include "runsystem/runprocesses.h"

#include "os/clock.h"
#include "os/process.h"
#include "os/processenvironment.h"
#include "vrcore/environment.h"
#include "vrcore/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr auto k_exitAllowance = std::chrono::seconds(5);
constexpr const char* k_pchMarkVariable = "LUMETRA_RUNNER";

} // namespace

CRunProcesses::CRunProcesses() {
    for (uint32_t unId = ProcessGetCurrentId(); unId != 0; unId = GetParentProcessId(unId))
        m_spared.push_back(unId);
    // The mark of the run that started this program, whose other processes it ends too; else one
    // of its own.
    std::string sValue = GetEnvironmentVariableAsString(k_pchMarkVariable);
    if (sValue.empty()) {
        sValue = std::to_string(ProcessGetCurrentId());
        SetEnvironmentVariableAsString(k_pchMarkVariable, sValue);
    }
    m_sMark = std::string(k_pchMarkVariable) + "=" + sValue;
}

CRunProcesses::~CRunProcesses() {
    if (m_nWatcherPipe < 0)
        return;
    close(m_nWatcherPipe);
    int nStatus = 0;
    while (waitpid(m_nWatcher, &nStatus, 0) < 0 && errno == EINTR) {
    }
}

std::vector<uint32_t> CRunProcesses::List() const {
    std::vector<uint32_t> ids = os::ListProcessesOfThisSystem();
    std::erase_if(ids, [&](uint32_t unId) {
        return std::ranges::count(m_spared, unId) > 0 ||
               std::ranges::count(os::GetProcessEnvironment(unId), m_sMark) == 0;
    });
    return ids;
}

void CRunProcesses::EndAll() const {
    const os::CDeadline deadline = k_exitAllowance;
    std::vector<os::CProcess> asked;
    for (const uint32_t unId : List()) {
        auto process = os::CProcess::Open(unId);
        if (process && process->Signal(os::ESignal::Terminate))
            asked.push_back(std::move(*process));
    }
    for (os::CProcess& process : asked)
        static_cast<void>(process.WaitForExit(deadline));
    for (std::vector<uint32_t> ids; !(ids = List()).empty();) {
        for (const uint32_t unId : ids) {
            auto process = os::CProcess::Open(unId);
            if (process && !process->WaitForExit(deadline) && process->Signal(os::ESignal::Kill))
                process->WaitForExit();
        }
    }
}

void CRunProcesses::EndAllWhenThisProgramEnds() {
    // Only this process holds the writing end: the reading end hears of its end, also of a kill.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t nWatcher = fork();
    if (nWatcher != 0) {
        close(ends[0]);
        if (nWatcher < 0) {
            close(ends[1]);
        } else {
            m_spared.push_back(static_cast<uint32_t>(nWatcher));
            m_nWatcherPipe = ends[1];
            m_nWatcher = nWatcher;
        }
        return;
    }
    close(ends[1]);
    m_spared.push_back(ProcessGetCurrentId());
    // Named apart, so that ending the runner by its name leaves its watcher.
    prctl(PR_SET_NAME, "runsystemwatch");
    // A person's Ctrl-C reaches the whole process group: this program ends the run then, and
    // the watcher ends what it may have left.
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
        signal(nSignal, SIG_IGN);
    char chNothing;
    while (read(ends[0], &chNothing, 1) < 0 && errno == EINTR) {
    }
    EndAll();
    _exit(0);
}
