/*
 * Starts the runner as a child process, then polls the process list by name, first for a trackhub
 * and then for a sleep; the runner is handed to the caller only when both were seen.
 */
#include "support/sleeprunner.h"

#include "os/process.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <vector>

namespace support {

using namespace std::chrono_literals;

std::optional<SleepRunner_t> StartSleepRunner() {
    SleepRunner_t run{StartProgram({BuildPath("bin/runsystem"), "--", "sleep", "600"})};
    std::vector<uint32_t> servers;
    const os::Duration allowance = 60s + k_patience;
    // Each poll refills the list, so the one that ends the wait leaves the ids that front() reads
    // below.
    if (!WaitFor([&] { return !(servers = os::FindProcessesByName("trackhub")).empty(); },
                 allowance)) {
        ADD_FAILURE() << "the runner started no server";
        return std::nullopt;
    }
    if (!WaitFor([] { return !os::FindProcessesByName("sleep").empty(); }, allowance)) {
        ADD_FAILURE() << "the runner did not start its program";
        return std::nullopt;
    }
    run.unServer = servers.front();
    return run;
}

} // namespace support
