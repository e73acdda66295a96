#include "kitapplication.h"

#include "os/timerclock.h"
#include "statuspanel/kit/clocktimer.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <QCoreApplication>

#include <chrono>

namespace {

using namespace std::chrono_literals;

/// A private run folder, so that moving the timer clock reaches no other system.
class ClockTimer : public support::KitApplication, protected support::CPrivateFolders {};

/// Runs the event loop for longer than the timer ever naps; true when the condition came true.
bool HappensWithinANap(const std::function<bool()>& condition) {
    return support::WaitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        1500ms);
}

TEST_F(ClockTimer, ATimerOfMinutesFiresOnceTheClockIsMovedPastItsEnd) {
    CQClockTimer timer;
    int nTimeouts = 0;
    QObject::connect(&timer, &CQClockTimer::timeout, [&] { ++nTimeouts; });
    timer.setInterval(10 * 60 * 1000);
    timer.start();

    os::AdvanceTimerClock(9min);
    timer.start(); // counts from now again: nine minutes more are not enough
    os::AdvanceTimerClock(9min);
    EXPECT_FALSE(HappensWithinANap([&] { return nTimeouts > 0; }));
    EXPECT_TRUE(timer.isActive());

    os::AdvanceTimerClock(1min);
    ASSERT_TRUE(ProcessEventsUntil([&] { return nTimeouts > 0; }));
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(nTimeouts, 1);
}

TEST_F(ClockTimer, AStoppedTimerStaysQuiet) {
    CQClockTimer timer;
    bool bFired = false;
    QObject::connect(&timer, &CQClockTimer::timeout, [&] { bFired = true; });
    timer.setInterval(60 * 1000);
    timer.start();
    timer.stop();
    os::AdvanceTimerClock(2min);
    EXPECT_FALSE(HappensWithinANap([&] { return bFired; }));
}

} // namespace
