#include "webshell/browser/viewticker.h"

#include "support/waitfor.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>

namespace {

/// Runs the main loop until the condition holds or the deadline passes.
bool RunUntil(const std::function<bool()>& condition) {
    const os::CDeadline deadline(support::k_patience);
    while (!condition()) {
        if (deadline.HasPassed())
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

/// One task ends itself, another takes a third off and adds a fourth while it runs; each of the
/// others runs once a period, a removed one never again, and an added one from the next period.
TEST(ViewTicker, EachTaskRunsOnceAPeriodUntilItEndsOrIsRemoved) {
    CViewTicker& ticker = CViewTicker::Get();
    // The ticker runs its tasks in the order of their owners' addresses.
    std::array<int, 4> owners{};
    int& nEnding = owners[0];
    int& nChanging = owners[1];
    int& nRemoved = owners[2];
    int& nAdded = owners[3];
    ticker.Add(&nEnding, [&] { return ++nEnding < 3; });
    ticker.Add(&nChanging, [&] {
        if (++nChanging == 2) {
            ticker.Remove(&nRemoved);
            ticker.Add(&nAdded, [&] { return ++nAdded, true; });
        }
        return true;
    });
    ticker.Add(&nRemoved, [&] { return ++nRemoved, true; });

    ASSERT_TRUE(RunUntil([&] { return nAdded == 2; }));
    EXPECT_EQ(nEnding, 3);
    EXPECT_EQ(nChanging, 4);
    EXPECT_EQ(nRemoved, 1);
    EXPECT_FALSE(ticker.Has(&nEnding));
    EXPECT_FALSE(ticker.Has(&nRemoved));

    ticker.Remove(&nChanging);
    ticker.Remove(&nAdded);
}

} // namespace
