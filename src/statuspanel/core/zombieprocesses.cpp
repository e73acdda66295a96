#include "statuspanel/core/zombieprocesses.h"

#include "os/names.h"
#include "os/process.h"
#include "os/sharedmemory.h"
#include "statuspanel/core/startupswitches.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/thread.h"

#include <array>
#include <chrono>
#include <vector>

namespace {

constexpr std::array k_zombieImageNames{"menushell.exe", "webshell.exe", "scenemixer.exe",
                                        "trackhub.exe"};
constexpr const char* k_pchServerImageName = "trackhub.exe";

/// Time for a terminated process to let go of what the next one will look for.
constexpr auto k_settleTime = std::chrono::milliseconds(1000);

/// A server that runs but does not answer yet may only be starting: an application's client
/// library that has just started it waits as long for its pipe.
constexpr auto k_serverPatience = std::chrono::seconds(10);
constexpr uint32_t k_unServerPollMs = 100;

/// Processes of that name, held so that an id that another process takes meanwhile is not hit.
struct Candidates_t {
    const char* pchImageName;
    std::vector<os::CProcess> processes;
};

/// The system's processes as they are before the server is asked for: a process that comes up
/// after the answer belongs to whatever system it brought.
std::vector<Candidates_t> FindCandidates() {
    std::vector<Candidates_t> candidates;
    for (const char* pchName : k_zombieImageNames) {
        Candidates_t& entry = candidates.emplace_back(Candidates_t{pchName, {}});
        for (const uint32_t unId : os::FindProcessesByName(os::MapPlatformName(pchName), false)) {
            if (auto process = os::CProcess::Open(unId))
                entry.processes.push_back(*std::move(process));
        }
    }
    return candidates;
}

enum class ESystem {
    Runs,  ///< A server answers in the run folder: its processes are a live system's.
    Gone,  ///< No server runs.
    Stuck, ///< A server runs, but has not answered in all the time that a starting one needs.
};

ESystem FindOutWhetherTheSystemRuns() {
    const os::CDeadline patience(k_serverPatience);
    for (;;) {
        if (QuerySharedResourceNamespace() == ENamespaceAnswer::Answered)
            return ESystem::Runs;
        // One that is still before its lock, or a second one that is finding out that it is
        // not the first, is on its way as well.
        if (!IsProcessRunningByName(k_pchServerImageName) &&
            !CSingleInstanceLock::IsHeld(k_pchServerImageName))
            return ESystem::Gone;
        if (patience.HasPassed())
            return ESystem::Stuck;
        ThreadSleep(k_unServerPollMs);
    }
}

/// True when at least one of them was signalled; waits until those have ended, or the settle
/// time has passed.
bool Terminate(std::vector<os::CProcess>& processes) {
    bool bTerminated = false;
    for (const os::CProcess& process : processes)
        bTerminated |= !process.HasExited() && process.Signal(os::ESignal::Kill);
    if (!bTerminated)
        return false;
    const os::CDeadline settled(k_settleTime);
    for (os::CProcess& process : processes)
        static_cast<void>(process.WaitForExit(settled));
    return true;
}

} // namespace

bool TerminateZombieProcesses(const CStartupSwitches& switches, bool bForce) {
    if (!bForce && switches.Has("-nokillprocess"))
        return true;
    LogInfo("TerminateZombieProcesses()\n");
    std::vector<Candidates_t> candidates = FindCandidates();
    switch (FindOutWhetherTheSystemRuns()) {
    case ESystem::Runs:
        LogInfo("TerminateZombieProcesses() - The server answers: its system is no stray\n");
        return true;
    case ESystem::Stuck:
        LogInfo("TerminateZombieProcesses() - The server has not answered for %lld s\n",
                static_cast<long long>(k_serverPatience.count()));
        break;
    case ESystem::Gone:
        break;
    }
    bool bTerminatedAny = false;
    for (Candidates_t& entry : candidates) {
        if (Terminate(entry.processes)) {
            bTerminatedAny = true;
            LogInfo("TerminateZombieProcesses() - Terminating '%s'\n", entry.pchImageName);
        } else if (IsProcessRunningByName(entry.pchImageName)) {
            // One that came after the look belongs to a system that is coming up.
            LogInfo("Failed to terminate '%s'\n", entry.pchImageName);
            break;
        }
    }
    // What the ended processes shared has no holder left.
    if (bTerminatedAny)
        os::CSharedMemory::RemoveAbandoned();
    // Whoever still maps a block of the ended server, the application that it served or the
    // program that started it, keeps its memory; but no later server opens that name, so its file
    // goes now, whether or not a server follows.
    RemoveObjectsOfEndedServers();
    return true;
}
