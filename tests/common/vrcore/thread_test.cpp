#include "vrcore/files.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include "support/logcapture.h"
#include "support/rtpriolimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

class CTestThread : public CThread {
public:
    ~CTestThread() override { Join(); }

    bool m_bInitResult = true;
    std::function<int()> m_run;

private:
    bool Init() override { return m_bInitResult; }
    int Run() override { return std::function(m_run)(); }
};

TEST(Thread, RunsOneAtATimeAndCanBeRestarted) {
    CThreadEvent release;
    std::string sSystemName;
    CTestThread thread;
    thread.m_run = [&] {
        sSystemName = ReadTextFile("/proc/thread-self/comm");
        return release.Wait() ? 7 : 0;
    };
    thread.SetName(std::string(40, 'n'));
    EXPECT_EQ(thread.GetName().size(), 31u);

    for (int nRun = 0; nRun < 2; ++nRun) {
        EXPECT_TRUE(thread.Start() && thread.IsAlive());
        EXPECT_FALSE(thread.Start() || thread.Join(0));
        EXPECT_TRUE(thread.SetPriority(k_nThreadPriorityTimeCritical));
        EXPECT_FALSE(thread.SetPriority(k_nThreadPriorityTimeCritical + 1));
        release.Set();
        EXPECT_TRUE(thread.Join() && !thread.IsActive());
        EXPECT_EQ(thread.GetExitCode(), 7);
    }
    EXPECT_EQ(sSystemName, std::string(15, 'n') + "\n");
}

TEST(Thread, ARefusedInitNeverRuns) {
    const support::CLogCapture log;
    CTestThread thread;
    thread.m_bInitResult = false;
    EXPECT_FALSE(thread.Start() || thread.IsAlive());
    EXPECT_TRUE(log.Contains("Thread failed to initialize 2"));
}

TEST(Thread, MayDestroyItsOwnObject) {
    CThreadEvent started, destroyed;
    auto pThread = std::make_unique<CTestThread>();
    pThread->m_run = [&] {
        started.Wait();
        pThread.reset();
        destroyed.Set();
        return 0;
    };
    ASSERT_TRUE(pThread->Start());
    started.Set();
    EXPECT_TRUE(destroyed.Wait());
}

TEST(Thread, TerminateEndsOneThatHangsInASystemCall) {
    CTestThread thread;
    thread.m_run = pause;
    ASSERT_TRUE(thread.Start());
    while (!thread.Terminate(3)) {
    }
    EXPECT_FALSE(thread.IsActive());
    EXPECT_EQ(thread.GetExitCode(), 3);
}

std::atomic<bool> g_bTerminatedInStart = false;

TEST(Thread, OneTerminatedBeforeItsStartReturnsExitedImmediately) {
    // Start's caller is held in a signal handler from the moment that Init answers until
    // Terminate has closed the thread.
    struct sigaction hold {};
    hold.sa_handler = [](int) {
        while (!g_bTerminatedInStart)
            sched_yield();
    };
    hold.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &hold, &previous), 0);

    g_bTerminatedInStart = false;
    const pid_t nStarter = gettid();
    class CHeldStart : public CTestThread {
        bool Init() override {
            // Not while Start still holds the thread's state, which Terminate needs: a sanitizer
            // delivers the signal at the next call that it watches, which may be Start's unlock.
            (void)GetName();
            return syscall(SYS_tgkill, getpid(), m_nStarter, SIGUSR1) == 0;
        }

    public:
        pid_t m_nStarter = 0;
    } thread;
    thread.m_nStarter = nStarter;
    std::atomic<bool> bRunning = false;
    thread.m_run = [&] {
        bRunning = true;
        return pause();
    };
    std::thread terminator([&] {
        while (!bRunning)
            sched_yield();
        while (!thread.Terminate(3)) {
        }
        g_bTerminatedInStart = true;
    });

    const support::CLogCapture log;
    EXPECT_FALSE(thread.Start());
    terminator.join();
    EXPECT_TRUE(log.Contains("Thread exited immediately"));
    EXPECT_FALSE(thread.IsActive());
    sigaction(SIGUSR1, &previous, nullptr);
}

/// In a child whose user may raise no thread: 0 where the process says once why its time-critical
/// threads stay ordinary, and each thread that keeps its priority gets a line of its own.
int RaiseThreadsThatMayNotBeRaised() {
    const support::CRtprioLimit noRealtime(0);
    const rlimit noNiceness{.rlim_cur = 0, .rlim_max = 0};
    if (!noRealtime || setrlimit(RLIMIT_NICE, &noNiceness) != 0 || !support::DropSysNice())
        return 2;
    const support::CLogCapture log;
    for (int nThread = 0; nThread < 2; ++nThread) {
        std::thread([] {
            ThreadSetPriority(k_unCallingThread, k_nThreadPriorityTimeCritical);
        }).join();
    }
    const bool bOneReason =
        log.Count("time-critical threads stay ordinary ones: the kernel refused it") == 1;
    const bool bLineEach = log.Count("keeps its priority: this user may not raise it to") == 2;
    return bOneReason && bLineEach ? 0 : 1;
}

TEST(ThreadPriority, AUserWhoMayRaiseNoThreadKeepsThemWithOneLineForEach) {
    // A fresh process, which has said nothing of its threads yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RaiseThreadsThatMayNotBeRaised()), testing::ExitedWithCode(0), "");
}

TEST(Timer, MomentsFollowASharedStart) {
    const int64_t nOwnStart = GetTimerStartTicks();
    const int64_t nSharedStart = GetTicks() - SecondsToTicks(100);
    InitHighResTimer(nSharedStart);
    EXPECT_GE(GetSecondsSinceStart(), 100);
    EXPECT_EQ(SecondsToAbsoluteTicks(-1.5), nSharedStart - 1'500'000'000);
    EXPECT_EQ(TicksToSecondsSinceStart(nSharedStart - 1'500'000'000), -1.5);
    EXPECT_GT(SecondsToAbsoluteTicks(1e300), GetTicks());
    InitHighResTimer(nOwnStart);
}

// A start or a moment that another process wrote over, as far from now as a number goes, reads
// as some time: the differences wrap, where they would overflow and end the process under the
// undefined-behaviour sanitizer.
TEST(Timer, AStartOrMomentWrittenOverStillReadsAsATime) {
    const int64_t nOwnStart = GetTimerStartTicks();
    for (const int64_t nWritten :
         {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        EXPECT_TRUE(std::isfinite(TicksToSecondsSinceStart(nWritten)));
        InitHighResTimer(nWritten);
        EXPECT_TRUE(std::isfinite(GetSecondsSinceStart()));
        InitHighResTimer(nOwnStart);
    }
    EXPECT_EQ(TicksBetween(std::numeric_limits<int64_t>::min(), 1),
              std::numeric_limits<int64_t>::min() + 1);
}

} // namespace
