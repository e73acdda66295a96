#include "os/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
