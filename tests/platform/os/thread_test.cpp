#include "os/thread.h"
#include "support/rtpriolimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

struct RealtimeCase_t {
    bool bSysNice;
    rlim_t ulRtprioLimit;
};

/// In a child: 0 where a thread runs ahead of ordinary ones just where the case says it may, and is
/// refused with EPERM and stays ordinary elsewhere.
int TryRealtime(const RealtimeCase_t& test) {
    const support::CRtprioLimit limit(test.ulRtprioLimit);
    if (!limit && test.ulRtprioLimit > 0)
        return 0; // This user may not raise the limit.
    if (!test.bSysNice && !support::DropSysNice())
        return 2;
    int nError = 0, nPolicy = -1;
    std::thread([&] {
        const os::CStatus status = os::SetThreadRealtime(os::GetCurrentThreadId());
        nError = status ? 0 : status.Error().Code();
        nPolicy = GetPolicy();
    }).join();
    const bool bAhead = test.bSysNice || test.ulRtprioLimit > 0;
    return (bAhead ? nError == 0 && nPolicy == SCHED_RR : nError == EPERM && nPolicy == SCHED_OTHER)
               ? 0
               : 1;
}

// The kernel decides: a process with CAP_SYS_NICE needs no rtprio limit, one without it needs a
// limit of 1 or more; where it refuses, the thread stays ordinary and is told so. Each case in a
// child of its own, since the capability and the limit go with the process.
TEST(RealtimeGrant, AThreadRunsAheadOfOrdinaryOnesWhereverTheKernelLetsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const RealtimeCase_t test :
         {RealtimeCase_t{true, 0}, RealtimeCase_t{false, 0}, RealtimeCase_t{false, 1}}) {
        SCOPED_TRACE(testing::Message() << (test.bSysNice ? "with" : "without")
                                        << " CAP_SYS_NICE at rtprio " << test.ulRtprioLimit);
        if (test.bSysNice && !support::HasSysNice())
            continue; // Whether the process has it is up to the machine.
        EXPECT_EXIT(std::exit(TryRealtime(test)), testing::ExitedWithCode(0), "");
    }
}

// A time-critical thread starts its helpers with the ordinary policy. In a thread of its own,
// whose policy goes with it.
TEST_F(ThreadRealtime, ThreadsStartedByATimeCriticalOneHaveTheOrdinaryPolicy) {
    bool bApplied = false;
    int nSet = -1, nStartedAfterSet = -1;
    std::thread([&] {
        if (os::SetThreadRealtime(os::GetCurrentThreadId())) {
            bApplied = true;
            nSet = GetPolicy();
            std::thread([&] { nStartedAfterSet = GetPolicy(); }).join();
        }
    }).join();

    if (!bApplied)
        GTEST_SKIP() << "This user may not run threads ahead of ordinary ones";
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
