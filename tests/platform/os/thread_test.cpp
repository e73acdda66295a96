#include "os/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int GetNiceness() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(os::GetCurrentThreadId()));
}

// A higher number takes no right, so every user's run shows it; in a thread of its own, whose
// niceness goes with it.
TEST(StartThreadsAtNiceness, ThreadsStartedMeanwhileKeepItAndTheCallerHasItsOwnAgain) {
    std::thread([] {
        const int nOwn = GetNiceness();
        const int nLower = std::min(nOwn + 3, 19);
        int nDuring = 0, nStarted = 0, nStartedAfter = 0;
        {
            const os::CStartThreadsAtNiceness lower(nLower);
            ASSERT_TRUE(lower);
            nDuring = GetNiceness();
            std::thread([&] { nStarted = GetNiceness(); }).join();
        }
        EXPECT_EQ(nDuring, nLower);
        EXPECT_EQ(nStarted, nLower);
        // Coming back takes the right to lower the number, which the test's user may lack.
        if (geteuid() == 0) {
            EXPECT_EQ(GetNiceness(), nOwn);
            std::thread([&] { nStartedAfter = GetNiceness(); }).join();
            EXPECT_EQ(nStartedAfter, nOwn);
        }
    }).join();
}

int GetPolicy() {
    return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

// A time-critical thread starts its helpers with the ordinary policy; threads that a library starts
// on behalf of one that favours them inherit its policy for good. Each in threads of their own,
// whose policy goes with them.
TEST(ThreadRealtime, ThreadsStartedAfterwardsHaveTheOrdinaryPolicyUnlessStartedToRunAhead) {
    bool bApplied = false;
    int nDuring = -1, nStartedDuring = -1, nAfter = -1, nSet = -1, nStartedAfterSet = -1;
    std::thread([&] {
        {
            const os::CStartThreadsRealtime realtime;
            bApplied = static_cast<bool>(realtime);
            nDuring = GetPolicy();
            std::thread([&] { nStartedDuring = GetPolicy(); }).join();
        }
        nAfter = GetPolicy();
    }).join();
    std::thread([&] {
        if (os::SetThreadRealtime(os::GetCurrentThreadId())) {
            nSet = GetPolicy();
            std::thread([&] { nStartedAfterSet = GetPolicy(); }).join();
        }
    }).join();

    EXPECT_EQ(nAfter, SCHED_OTHER);
    if (!bApplied)
        GTEST_SKIP() << "This user may not run threads ahead of ordinary ones";
    EXPECT_EQ(nDuring, SCHED_RR);
    EXPECT_EQ(nStartedDuring, SCHED_RR);
    EXPECT_EQ(nSet, SCHED_RR);
    EXPECT_EQ(nStartedAfterSet, SCHED_OTHER);
}

} // namespace

bool RunsAheadOfOrdinaryThreads() {
    const int nPolicy = GetPolicy();
    return nPolicy == SCHED_RR || nPolicy == SCHED_FIFO;
}

// A thread ahead of ordinary ones that never waits would hold its processor from every ordinary
// thread for as long as it spins, where the kernel does not throttle it. It, and a thread that
// waited, go back to the ordinary policy, the process lives on, and no thread runs ahead again.
// In a child of its own, since that lasts for the rest of the process.
TEST(ThreadRealtime, AThreadThatSpinsAheadOfOrdinaryOnesRunsAsAnOrdinaryOneSoon) {
    std::thread([] {
        if (!os::SetThreadRealtime(os::GetCurrentThreadId()))
            GTEST_SKIP() << "This user may not run threads ahead of ordinary ones";
    }).join();
    if (testing::Test::IsSkipped())
        return;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool bWaiterAhead = false;
            std::promise<void> spun;
            std::thread waiter([&, bSpun = spun.get_future()] {
                bWaiterAhead = static_cast<bool>(os::SetThreadRealtime(os::GetCurrentThreadId()));
                bSpun.wait();
                bWaiterAhead = RunsAheadOfOrdinaryThreads();
            });
            bool bSpinnerAhead = false;
            std::thread([&] {
                if (!os::SetThreadRealtime(os::GetCurrentThreadId()))
                    return;
                // Far past the bound, should the bound not hold.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (RunsAheadOfOrdinaryThreads() && std::chrono::steady_clock::now() < deadline)
                    ;
                bSpinnerAhead = RunsAheadOfOrdinaryThreads();
            }).join();
            spun.set_value();
            waiter.join();
            bool bStartedAhead = true;
            std::thread([&] {
                bStartedAhead = static_cast<bool>(os::SetThreadRealtime(os::GetCurrentThreadId()));
            }).join();
            std::exit(!bSpinnerAhead && !bWaiterAhead && !bStartedAhead &&
                              os::WasRealtimeWithdrawn()
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "ran too long ahead of ordinary ones");
}
