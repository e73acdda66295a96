/*
 * Checks how long the main loop may wait: briefly for a while after it was woken, longer once
 * things have settled. Each case replays some finished waits on a fresh pacer and then asks for
 * the next wait time.
 */
#include "trackhub/core/mainlooppacer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = CMainLoopPacer::Clock;

constexpr uint32_t k_unBusyMs = CMainLoopPacer::k_busyPeriod.count();
constexpr uint32_t k_unIdleMs = CMainLoopPacer::k_idlePeriod.count();
constexpr auto k_linger = CMainLoopPacer::k_busyLinger;

TEST(MainLoopPacer, KeepsTheBusyPaceForAWhileAfterEachWakeOnly) {
    // Times in the cases are offsets from this point, and the start itself counts like a wake, so
    // the pace is busy at first.
    const Clock::time_point start{};
    const struct {
        const char* pchCase;
        std::vector<std::pair<bool, Clock::duration>> waits; ///< Woken, when it ended.
        Clock::duration now;
        // The linger excludes its end: after a wake at 5s the pace is busy until 1ms before 5s +
        // linger and idle exactly there. A wait that ran out at 5s + 500ms does not prolong it.
        uint32_t unExpectedMs;
    } k_cases[] = {
        {"at the start", {}, 0ms, k_unBusyMs},
        {"settled with nothing to do", {}, k_linger, k_unIdleMs},
        {"waits that ran out wake nobody", {{false, 400ms}, {false, 900ms}}, k_linger, k_unIdleMs},
        {"a wake long after", {{true, 5s}}, 5s + 10ms, k_unBusyMs},
        {"just before the linger ends", {{true, 5s}}, 5s + k_linger - 1ms, k_unBusyMs},
        {"the linger over", {{true, 5s}, {false, 5s + 500ms}}, 5s + k_linger, k_unIdleMs},
    };
    for (const auto& test : k_cases) {
        CMainLoopPacer pacer(start);
        for (const auto& [bWoken, when] : test.waits)
            pacer.OnWaitEnded(bWoken, start + when);
        EXPECT_EQ(pacer.GetWaitMs(start + test.now), test.unExpectedMs) << test.pchCase;
    }
}

} // namespace
