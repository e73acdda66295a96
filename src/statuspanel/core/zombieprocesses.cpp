#include "statuspanel/core/zombieprocesses.h"

#include "statuspanel/core/startupswitches.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/thread.h"

#include <array>

namespace {

constexpr std::array k_zombieImageNames{"menushell.exe", "webshell.exe", "scenemixer.exe",
                                        "trackhub.exe"};

/// Time for a terminated process to let go of what the next one will look for.
constexpr uint32_t k_unSettleMs = 1000;

} // namespace

bool TerminateZombieProcesses(const CStartupSwitches& switches, bool bForce) {
    if (!bForce && switches.Has("-nokillprocess"))
        return true;
    LogInfo("TerminateZombieProcesses()\n");
    for (const char* pchName : k_zombieImageNames) {
        // Only processes of this running system: another user's session or a parallel system
        // keeps its own.
        if (TerminateProcessesByName(pchName)) {
            LogInfo("TerminateZombieProcesses() - Terminating '%s'\n", pchName);
            ThreadSleep(k_unSettleMs);
        } else if (IsProcessRunningByName(pchName)) {
            LogInfo("Failed to terminate '%s'\n", pchName);
            break;
        }
    }
    return true;
}
