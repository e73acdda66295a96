/*
 * Checks that the timer clock is shared between processes and does not fall back. A child process
 * advances it when told to and reports when it has, and a negative advance must leave later
 * readings no lower than the earlier one or GetTicks.
 */
#include "os/timerclock.h"
#include "support/childprocess.h"
#include "support/privatesystem.h"

#include <chrono>
#include <string>

using namespace os;
using namespace support;
using namespace std::chrono_literals;

namespace {

using TimerClock = PrivateSystem;

CHILD_PROCESS(AdvanceTheTimerClock) {
    HearParent();
    AdvanceTimerClock(5min);
    TellParent("advanced");
    return 0;
}

TEST_F(TimerClock, MinutesThatAnotherProcessAddsPassAtOnceHere) {
    // Read before the child is told to go, so the difference holds the whole five minutes.
    const int64_t nBefore = GetTimerClockTicks();
    CChildProcess child = StartChild("AdvanceTheTimerClock");
    child.WriteLine("go");
    ASSERT_EQ(child.ReadLine(), "advanced");
    EXPECT_GE(GetTimerClockTicks() - nBefore, Duration(5min).count());
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TimerClock, NeverRunsBackwards) {
    const int64_t nBefore = GetTimerClockTicks();
    AdvanceTimerClock(-1h);
    const int64_t nTicks = GetTicks();
    EXPECT_GE(GetTimerClockTicks(), nBefore);
    EXPECT_GE(GetTimerClockTicks(), nTicks);
}

} // namespace
