/*
 * Makes child processes assert, crash, overflow their stack or hang, and judges each from outside
 * by its exit code, its messages to the parent, its log and its dumps. A child calls StartUp
 * first, which installs the handlers and the callback that tells the parent "fatal" or "not
 * fatal". The Crashes fixture reads the log and dump folders that the children write to, so files
 * of several children in one test add up. The last two tests run in the test process itself and
 * cover the watchdog's modes and the unloading of a library.
 */
#include "vrcore/assert.h"
#include "vrcore/asserthandler.h"
#include "vrcore/crashreporting.h"
#include "vrcore/files.h"
#include "vrcore/library.h"
#include "vrcore/processlog.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"
#include "vrcore/threadwatchdog.h"

#include "os/files.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Gives the exit code by which Wait reports a death by signal: SIGABRT, 6, gives 134 and SIGSEGV,
// 11, gives 139.
constexpr int EndedBy(int nSignal) {
    return 128 + nSignal;
}

/// Starts up as the server does.
void StartUp() {
    // Both limits are zero, so the deliberate crashes leave no core files.
    const rlimit noCoreFile = {};
    setrlimit(RLIMIT_CORE, &noCoreFile);
    InitCrashReporting([](bool bFatal) { support::TellParent(bFatal ? "fatal" : "not fatal"); });
    InstallAssertHandler();
    InstallUnhandledExceptionFilter();
    GetProcessLog()->Init(true, "child", nullptr, false, 0);
}

struct Crashes : support::PrivateSystem {
    // Returns the dumps in the order of the iterator. Tests that expect several depend on the
    // earlier dump being listed first.
    std::vector<std::string> ReadDumps() const {
        std::vector<std::string> dumps;
        for (CDirIterator entry(LogPath("dumps")); entry.Next();)
            dumps.push_back(ReadTextFile(LogPath("dumps/" + entry.GetName())));
        return dumps;
    }

    std::string ReadLog() const { return ReadTextFile(LogPath("child.txt")); }
};

CHILD_PROCESS(Asserting) {
    StartUp();
    // The poster asserts too, so a report that posts to a mailbox meets another assert while it is
    // still being handled, and must still come to an end.
    SetAssertMailboxPoster([](const char* pchMailbox, const Json::Value&) {
        VR_ASSERT_FAILED("posting to %s", pchMailbox);
    });
    // The condition fails for each i. The message is taken as it stands, so its %d stays in the
    // log and in the dump, while VR_ASSERT_FAILED below does format its text.
    for (int i = 0; i < 100; ++i)
        VR_ASSERT_MSG(i < 0, "100%d literal");
    VR_ASSERT_FAILED("another line %d", 2);
    return 0;
}

TEST_F(Crashes, AHundredEqualAssertsGiveOneDump) {
    auto child = support::StartChild("Asserting");
    // One line for the hundred equal asserts and one for the other, though the log gets all
    // hundred.
    EXPECT_EQ(child.ReadAll(), "not fatal\nnot fatal\n");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_THAT(SplitString(ReadLog(), '\n'),
                testing::Contains(HasSubstr("ASSERT: \"100%d literal\" at ")).Times(100));
    EXPECT_THAT(ReadDumps(), ElementsAre(HasSubstr("Assert( 100%d literal )"),
                                         HasSubstr("Assert( another line 2 )")));
}

TEST_F(Crashes, TheEnvironmentSteersAsserts) {
    // The number is how many new dumps a run of Asserting leaves, which is 2 when nothing steers
    // it. The disabling variables take "1" and "0x1" but not "true" or "yes"; the last variable
    // does take "yes", and the poster's own assert makes the third dump.
    const std::tuple<const char*, const char*, size_t> cases[] = {
        {"LUMETRA_DISABLE_ASSERT_MINIDUMP", "1", 0},
        {"LUMETRA_DISABLE_ASSERT_MINIDUMP", "true", 2},
        {"LUMETRA_DISABLE_CRASH_REPORTING", "0x1", 0},
        {"LUMETRA_DISABLE_CRASH_REPORTING", "yes", 2},
        {"LUMETRA_GPULENS_ON_ASSERT", "yes", 3}};
    for (const auto& [pchVariable, pchValue, unDumps] : cases) {
        // Dumps of the earlier cases stay in the folder, so only the difference counts.
        const size_t unBefore = ReadDumps().size();
        SetVariable(pchVariable, pchValue);
        auto child = support::StartChild("Asserting");
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(ReadDumps().size() - unBefore, unDumps) << pchVariable << "=" << pchValue;
        SetVariable(pchVariable, std::nullopt);
    }
    EXPECT_THAT(ReadLog(), HasSubstr("posting to scenemixer_mailbox"));
}

CHILD_PROCESS(AssertingFatally) {
    StartUp();
    if (!arguments.empty())
        UninstallAssertHandler();
    // With no argument or one, the condition is false. Its source text is what the dump has to
    // show.
    VR_ASSERT_FATAL(arguments.size() > 9);
    return 0;
}

TEST_F(Crashes, AFatalAssertEndsTheProcessWithOrWithoutAHandler) {
    EXPECT_EQ(support::StartChild("AssertingFatally", {"no handler"}).Wait(), EndedBy(SIGABRT));
    EXPECT_THAT(ReadLog(), HasSubstr("Aborting due to fatal assertion failure."));
    // This has to come before the second child, whose handler does write a dump.
    EXPECT_THAT(ReadDumps(), IsEmpty());

    EXPECT_EQ(support::StartChild("AssertingFatally").Wait(), EndedBy(SIGABRT));
    EXPECT_THAT(ReadDumps(), ElementsAre(HasSubstr("Assert( arguments.size() > 9 )")));
}

class COverflowingThread : public CThread {
    static int Descend(int nDepth) {
        // The volatile array and the addition after the call keep the compiler from turning the
        // recursion into a loop. At 256 bytes or more a call, the 512 KiB stack is used up within
        // 2048 calls, long before nDepth could turn negative.
        volatile char frame[256] = {};
        return nDepth < 0 ? 0 : Descend(nDepth + 1) + frame[0];
    }
    int Run() override { return Descend(0); }
};

CHILD_PROCESS(Crashing) {
    StartUp();
    // Leaves a comment behind that must not turn up again in the dump of the crash.
    WriteMiniDump("an earlier comment", false);
    // The filter from StartUp is still in place, so this gives false. Once SIGSEGV is set to be
    // ignored, the next call finds something else there and gives true, hence "replaced: 0 then
    // 1".
    const bool bReplacedOurselves = InstallUnhandledExceptionFilter();
    std::signal(SIGSEGV, SIG_IGN);
    LogInfo("replaced: %d then %d", bReplacedOurselves, InstallUnhandledExceptionFilter());

    COverflowingThread thread;
    thread.SetName("Deep");
    thread.Start(512 * 1024);
    thread.Join();
    return 0;
}

TEST_F(Crashes, EvenAStackOverflowLeavesADump) {
    auto child = support::StartChild("Crashing");
    EXPECT_EQ(child.ReadAll(), "not fatal\nfatal\n");
    EXPECT_EQ(child.Wait(), EndedBy(SIGSEGV));
    // 0000000b is 11 in hexadecimal, the number of SIGSEGV.
    EXPECT_THAT(ReadLog(), HasSubstr("Exception 0000000b"));
    EXPECT_THAT(ReadDumps(),
                ElementsAre(HasSubstr("an earlier comment"),
                            AllOf(HasSubstr(" Deep\n"), HasSubstr("SIGSEGV at 0x"),
                                  HasSubstr("replaced: 0 then 1"), HasSubstr("vrcore_test("),
                                  Not(HasSubstr("an earlier comment")))));
}

/// Crashes while the log writes a line, so that the crash's own line finds the log's lock taken.
class CCrashingListener : public ILogListener {
    void OnLogMessage(uint64_t, const char*, uint32_t, int32_t, const char* pchLine) override {
        if (std::string_view(pchLine).find("crash now") != std::string_view::npos)
            raise(SIGSEGV);
    }
};

CHILD_PROCESS(CrashingInTheLog) {
    StartUp();
    static CCrashingListener s_listener;
    GetProcessLog()->AddListener(&s_listener);
    support::TellParent("crashing"); // Not first in the handler, where the output's buffer is made.
    LogInfo("crash now");
    return 0;
}

TEST_F(Crashes, ACrashInsideTheLogStillLogsItsLineAsTheLogWouldHave) {
    auto child = support::StartChild("CrashingInTheLog");
    EXPECT_EQ(child.ReadAll(), "crashing\nfatal\n");
    EXPECT_EQ(child.Wait(), EndedBy(SIGSEGV));
    // The line breaks at both ends of the pattern make sure that the line stands alone, with its
    // time and level, and is not mixed into the one being written.
    EXPECT_THAT(ReadLog(), testing::ContainsRegex("\n[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{4} "
                                                  "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                                                  "\\[Info\\] - Exception 0000000b\n"));
    EXPECT_THAT(ReadDumps(), ElementsAre(HasSubstr("Signal: SIGSEGV")));
}

CHILD_PROCESS(Hanging) {
    StartUp();
    for (int i = 0; i < 5000; ++i)
        LogInfo("line %d.", i);
    ThreadWatchdogSetProcessPhase("load_drivers");
    const CThreadWatchdogRegistration watched(
        "Worker", 0.2f, static_cast<EThreadWatchdogMode>(std::stoi(arguments[0])));
    const CThreadWatchdogLocation location("Stuck");
    // The parent sends nothing, so the thread stays here past its 0.2 seconds with the
    // registration and the location still in force.
    support::HearParent();
    return 0;
}

TEST_F(Crashes, AHungThreadEndsItsProcessWithADumpOfTheNewestLines) {
    // Both children write to the same log, which is why it holds both outcomes. Only mode 0 leaves
    // a dump.
    auto withDump = support::StartChild("Hanging", {"0"});
    auto without = support::StartChild("Hanging", {"1"});
    EXPECT_EQ(withDump.Wait(), EndedBy(SIGABRT));
    EXPECT_EQ(without.Wait(), EndedBy(SIGABRT));

    const std::string sLog = ReadLog();
    for (const std::string sOutcome : {"Aborting", "Terminating"}) {
        EXPECT_THAT(sLog, testing::ContainsRegex("Failed Watchdog timeout in thread Worker "
                                                 "load_drivers in Stuck after [0-9.]+ seconds. " +
                                                 sOutcome));
    }
    EXPECT_THAT(ReadDumps(),
                ElementsAre(AllOf(HasSubstr("Thread Watchdog Abort - Worker load_drivers in Stuck"),
                                  HasSubstr("line 4999."), Not(HasSubstr("line 0.")))));
}

TEST(ThreadWatchdog, ReportsAHangOnceAndSparesSuspendedThreads) {
    const support::CLogCapture log;
    const CThreadWatchdogRegistration resting("Resting", 1, ThreadWatchdogMode_Log);
    {
        const CThreadWatchdogSuspension suspension;
        // Hung is given the same one second as Resting, so by the time it is reported, Resting
        // would have been too without the suspension.
        std::jthread([&] {
            const CThreadWatchdogRegistration hung("Hung", 1, ThreadWatchdogMode_Assert);
            EXPECT_TRUE(support::WaitFor([&] { return log.Contains("timed out Hung startup"); }));
            // After its one report, the hung thread's watching is off, so it is not reported
            // again.
            EXPECT_EQ(ThreadWatchdogGetMode(), ThreadWatchdogMode_Off);
        }).join();
        // Resting is still registered at this point, which is what the warning checked below is
        // about.
        StopThreadWatchdog();
    }
    EXPECT_EQ(ThreadWatchdogGetMode(), ThreadWatchdogMode_Log);
    EXPECT_FALSE(log.Contains("in thread Resting"));
    EXPECT_TRUE(log.Contains("Warning: Watchdog Resting not properly cleaned up"));
}

TEST_F(Crashes, AnUnloadedLibraryLeavesNothingBehind) {
    const auto countResources = [] {
        return std::pair(os::ListFolder("/proc/self/task")->size(),
                         os::ListFolder("/proc/self/fd")->size());
    };
    // A sanitizer starts a thread of its own with the process's second one, and keeps it.
    std::thread([] {}).join();
    const auto before = countResources();
    const support::CLogCapture ownLog;
    // The path has no extension: the library is asked for as .dll, but looked for among the loaded
    // ones as .so.
    const std::string sPath = support::BuildPath("testbin/vrcore_guest");
    {
        const auto library = LoadLibraryUTF8(sPath + ".dll");
        void (*pfnRun)() = nullptr;
        ASSERT_TRUE(library && library->Bind("RunGuest", pfnRun));
        pfnRun();
    }
    EXPECT_FALSE(os::CLibrary::FindLoaded(sPath + ".so"));
    // A thread that has ended may take a moment to leave /proc, so the counts are polled.
    EXPECT_TRUE(support::WaitFor([&] { return countResources() <= before; }));
    EXPECT_TRUE(WaitForLog("guest.txt", "from the guest"));
    EXPECT_EQ(ownLog.Text(), "");
}

} // namespace
