#include "webshell/browser/viewticker.h"

#include "support/privatesystem.h"
#include "support/waitfor.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>

namespace {

using ETick = CViewTicker::ETick;

ETick DoneAfter(bool bLastRun) {
    return bLastRun ? ETick::Done : ETick::Busy;
}

/// Runs the main loop until the condition holds or the deadline passes. A timer of its own
/// looks at the deadline, since a sleeping ticker leaves the loop nothing else to wake for.
bool RunUntil(const std::function<bool()>& condition) {
    const os::CDeadline deadline(support::k_patience);
    const unsigned unDeadlineLook = g_timeout_add(
        100, [](void*) { return 1; }, nullptr);
    bool bHeld = true;
    while (!condition()) {
        if (deadline.HasPassed()) {
            bHeld = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(unDeadlineLook);
    return bHeld;
}

/// One task ends itself, another takes a third off and adds a fourth while it runs; each of the
/// others runs once a period, a removed one never again, and an added one from the next period.
class ViewTicker : public support::PrivateSystem {
protected:
    void SetUp() override { ASSERT_TRUE(InitSharedResourceNamespace() && m_writer.Init()); }
    void TearDown() override { ShutdownSharedResourceNamespace(); }

    CEventRingWriter m_writer;
};

TEST_F(ViewTicker, EachTaskRunsOnceAPeriodUntilItEndsOrIsRemoved) {
    CViewTicker& ticker = CViewTicker::Get();
    // The ticker runs its tasks in the order of their owners' addresses.
    std::array<int, 4> owners{};
    int& nEnding = owners[0];
    int& nChanging = owners[1];
    int& nRemoved = owners[2];
    int& nAdded = owners[3];
    ticker.Add(&nEnding, [&] { return DoneAfter(++nEnding == 3); });
    ticker.Add(&nChanging, [&] {
        if (++nChanging == 2) {
            ticker.Remove(&nRemoved);
            ticker.Add(&nAdded, [&] { return ++nAdded, ETick::Busy; });
        }
        return ETick::Busy;
    });
    ticker.Add(&nRemoved, [&] { return ++nRemoved, ETick::Busy; });

    ASSERT_TRUE(RunUntil([&] { return nAdded == 2; }));
    EXPECT_EQ(nEnding, 3);
    EXPECT_EQ(nChanging, 4);
    EXPECT_EQ(nRemoved, 1);
    EXPECT_FALSE(ticker.Has(&nEnding));
    EXPECT_FALSE(ticker.Has(&nRemoved));

    ticker.Remove(&nChanging);
    ticker.Remove(&nAdded);
}

/// Quiet tasks let the timer sleep; an event written by another process, or a wake, starts it
/// again, and a busy task keeps it going however long it stays busy.
TEST_F(ViewTicker, SleepsWhileQuietAndRunsAgainOnAnEventOrAWake) {
    CViewTicker& ticker = CViewTicker::Get();
    int nRuns = 0;
    int nBusyRunsLeft = 0;
    ticker.Add(&nRuns, [&] {
        ++nRuns;
        return nBusyRunsLeft > 0 && nBusyRunsLeft-- ? ETick::Busy : ETick::Quiet;
    });
    ASSERT_TRUE(RunUntil([&] { return ticker.IsSleeping(); }));
    EXPECT_GE(nRuns, static_cast<int>(CViewTicker::k_unQuietPeriodsBeforeSleep));

    const support::CChildProcess writer = support::StartChild("PostOneEvent", {});
    const int nRunsAsleep = nRuns;
    ASSERT_TRUE(RunUntil([&] { return nRuns > nRunsAsleep; }));
    ASSERT_TRUE(RunUntil([&] { return ticker.IsSleeping(); }));

    nBusyRunsLeft = 2 * CViewTicker::k_unQuietPeriodsBeforeSleep;
    ticker.Wake();
    const int nRunsAtWake = nRuns;
    ASSERT_TRUE(RunUntil([&] { return ticker.IsSleeping(); }));
    EXPECT_GE(nRuns - nRunsAtWake, 3 * static_cast<int>(CViewTicker::k_unQuietPeriodsBeforeSleep));
    ticker.Remove(&nRuns);
}

CHILD_PROCESS(PostOneEvent) {
    CEventRingWriter writer;
    if (!writer.Init())
        return 1;
    writer.Write({});
    return 0;
}

} // namespace
