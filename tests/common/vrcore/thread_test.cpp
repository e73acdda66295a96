#include "vrcore/files.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

} // namespace
