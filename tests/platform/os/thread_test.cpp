#include "os/thread.h"
#include "support/rtpriolimit.h"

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

/// A process whose owner lets it run threads ahead of ordinary ones.
class ThreadRealtime : public testing::Test {
protected:
    const support::CRtprioLimit m_granted{1};
};

// The rtprio limit decides, also for a process that could take more, as root can: at 0 a thread
// stays ordinary and is told why, at 1 or more it runs ahead of ordinary ones. Each in a thread of
// its own, whose policy goes with it.
TEST(RealtimeGrant, OnlyTheRtprioLimitLetsAThreadRunAheadOfOrdinaryOnes) {
    for (const rlim_t ulLimit : {rlim_t{0}, rlim_t{1}, rlim_t{99}}) {
        SCOPED_TRACE(ulLimit);
        const support::CRtprioLimit limit(ulLimit);
        if (!limit)
            GTEST_SKIP() << "This user may not raise its rtprio limit to " << ulLimit;
        EXPECT_EQ(os::IsRealtimeGranted(), ulLimit > 0);
        int nError = 0, nPolicy = -1;
        std::thread([&] {
            const os::CStatus status = os::SetThreadRealtime(os::GetCurrentThreadId());
            nError = status ? 0 : status.Error().Code();
            nPolicy = GetPolicy();
        }).join();
        if (ulLimit == 0) {
            EXPECT_EQ(nError, EPERM);
            EXPECT_EQ(nPolicy, SCHED_OTHER);
        } else if (nError == 0) {
            EXPECT_EQ(nPolicy, SCHED_RR);
        } else {
            EXPECT_EQ(nError, EPERM) << "where the user lacks the right as well";
        }
    }
}

// A time-critical thread starts its helpers with the ordinary policy; threads that a library starts
// on behalf of one that favours them inherit its policy for good. Each in threads of their own,
// whose policy goes with them.
TEST_F(ThreadRealtime, ThreadsStartedAfterwardsHaveTheOrdinaryPolicyUnlessStartedToRunAhead) {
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
TEST_F(ThreadRealtime, AThreadThatSpinsAheadOfOrdinaryOnesRunsAsAnOrdinaryOneSoon) {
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
