// A system ends with whoever started it, with its run folder and with its last application, and a
// compositor that has neither a server nor a client ends by itself: nothing of a killed run goes on
// drawing. A killed
// application's handles, which the compositor asks for in every frame, are each logged once.
//
// LUMETRA_LIFETIMES_SEED picks the moments at which the runner is killed (else the clock does).

#include "os/library.h"
#include "os/process.h"
#include "os/system.h"
#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/sleeprunner.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

using namespace support;

namespace {

/// How long a run may take to end once its runner has gone.
constexpr os::Duration k_endAllowance = 15s * os::k_nBuildSlowdown;
/// How long a compositor that nobody uses may take to end.
constexpr os::Duration k_unusedCompositorAllowance = 10s * os::k_nBuildSlowdown;

std::string DescribeSurvivors() {
    std::string sNames;
    for (const uint32_t unId : os::ListProcessesOfThisSystem())
        sNames += " " + os::GetProcessExecutablePath(unId) + "(" + std::to_string(unId) + ")";
    return sNames.empty() ? "none" : sNames;
}

[[nodiscard]] bool WaitForNothingRunning(os::CDeadline deadline) {
    return WaitFor([] { return os::ListProcessesOfThisSystem().empty(); }, deadline);
}

class Lifetimes : public StoppedSystem {
protected:
    /// As scripts/run does it: a shell that waits for runsystem in the background, which runs a
    /// scene application. That application's answers come out of the runner.
    static CChildProcess StartRunner() {
        return StartProgram({"bash", "-c", "\"$0\" -- \"$1\" \"$2\" <&0 & wait",
                             BuildPath("bin/runsystem"), BuildPath("testbin/sceneapp"),
                             "events on"});
    }

    static uint32_t FindCompositor() {
        std::vector<uint32_t> ids;
        EXPECT_TRUE(
            WaitFor([&] { return !(ids = os::FindProcessesByName("scenemixer")).empty(); }));
        return ids.empty() ? 0 : ids.front();
    }
};

TEST_F(Lifetimes, AServerThatDiesUnderTheRunnerIsNoZombieOfIt) {
    std::optional<SleepRunner_t> run = StartSleepRunner();
    ASSERT_TRUE(run);
    CChildProcess& runner = run->runner;
    auto server = os::CProcess::Open(run->unServer);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->Signal(os::ESignal::Kill));

    // A zombie keeps its entry until its parent waits for it.
    const std::string sEntry = "/proc/" + std::to_string(run->unServer);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(sEntry); }))
        << "the dead server is still a zombie";
    EXPECT_FALSE(runner.HasExited()) << "nobody but the runner's program was left to wait for it";
    runner.Signal(os::ESignal::Terminate);
    EXPECT_TRUE(runner.Wait(k_endAllowance).has_value());
    EXPECT_TRUE(WaitForNothingRunning(k_endAllowance)) << "still running:" << DescribeSurvivors();
}

// The runner's own children are covered above; here, what the server, the compositor and the
// application's client library start.
TEST_F(Lifetimes, EveryChildOfTheSystemsProgramsThatIsKilledIsWaitedForAtOnce) {
    CChildProcess runner = StartRunner();
    ASSERT_NE(FindCompositor(), 0u);
    const auto runnerIds = [&] {
        std::vector<uint32_t> ids = os::FindProcessesByName("runsystem");
        ids.push_back(runner.Id());
        return ids;
    }();
    const auto isRunner = [&](uint32_t unId) { return std::ranges::count(runnerIds, unId) > 0; };

    std::vector<uint32_t> children;
    for (const uint32_t unId : os::ListProcessesOfThisSystem()) {
        const uint32_t unParent = os::GetParentProcessId(unId);
        if (!isRunner(unId) && !isRunner(unParent) &&
            std::ranges::count(os::ListProcessesOfThisSystem(), unParent) > 0)
            children.push_back(unId);
    }
    ASSERT_THAT(children, testing::Not(testing::IsEmpty())) << DescribeSurvivors();

    for (const uint32_t unChild : children) {
        const std::string sName = os::GetProcessExecutablePath(unChild);
        auto child = os::CProcess::Open(unChild);
        if (!child)
            continue; // Gone with another that was killed before it.
        // One that has just ended by itself must be waited for all the same.
        static_cast<void>(child->Signal(os::ESignal::Kill));
        // A zombie keeps its entry until its parent waits for it.
        const std::string sEntry = "/proc/" + std::to_string(unChild);
        EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(sEntry); }))
            << sName << " stays a zombie";
    }
    runner.Signal(os::ESignal::Terminate);
    EXPECT_TRUE(runner.Wait(k_endAllowance).has_value());
    EXPECT_TRUE(WaitForNothingRunning(k_endAllowance)) << "still running:" << DescribeSurvivors();
}

// An application that started the system and then shut its runtime down has unloaded the client
// library that started the server, and goes on: the server is its child all the same.
TEST_F(Lifetimes, AServerStartedByAClientLibraryThatWasUnloadedIsNoZombieOfItsApplication) {
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_Utility, nullptr);
    ASSERT_EQ(eError, vr::VRInitError_None);
    const std::vector<uint32_t> servers = os::FindProcessesByName("trackhub");
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_EQ(os::GetParentProcessId(servers.front()), os::GetCurrentProcessId());
    vr::VR_ShutdownInternal();
    ASSERT_FALSE(os::CLibrary::FindLoaded("appcore_x64.so")) << "the client library stays";

    // It may have ended by itself already, once its last client had gone.
    if (auto server = os::CProcess::Open(servers.front()))
        static_cast<void>(server->Signal(os::ESignal::Kill));
    // A zombie keeps its entry until its parent waits for it.
    const std::string sEntry = "/proc/" + std::to_string(servers.front());
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(sEntry); }))
        << "the dead server is a zombie of the application";
}

TEST_F(Lifetimes, ARunnerKilledAtAnyMomentLeavesNothingOfItsRunFolderRunning) {
    const char* pchSeed = getenv("LUMETRA_LIFETIMES_SEED");
    const uint64_t ulSeed = pchSeed && *pchSeed
                                ? std::stoull(pchSeed)
                                : std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937_64 random(ulSeed);
    SCOPED_TRACE("LUMETRA_LIFETIMES_SEED=" + std::to_string(ulSeed));

    // While runsystem starts the server, while the application starts the compositor, and once
    // the compositor draws.
    struct Round_t {
        const char* pchName;
        bool bAfterReady;
        std::chrono::milliseconds moment;
    };
    const Round_t k_rounds[] = {
        {"at once", false, 0ms},
        {"while the system starts", false, std::chrono::milliseconds(random() % 3000)},
        {"while the application draws", true, std::chrono::milliseconds(random() % 1000)},
    };
    for (const Round_t& round : k_rounds) {
        SCOPED_TRACE(std::string(round.pchName) + ", after " +
                     std::to_string(round.moment.count()) + " ms");
        CChildProcess runner = StartRunner();
        if (round.bAfterReady) {
            ASSERT_TRUE(runner.WaitForLine("ready", 60s + k_patience));
            EXPECT_NE(FindCompositor(), 0u);
        }
        // The random moment is the point of the round, so it is waited for as it stands.
        os::SleepFor(round.moment);
        runner.Kill();
        EXPECT_TRUE(WaitForNothingRunning(k_endAllowance))
            << "still running:" << DescribeSurvivors();
        KillProcesses();
    }
}

// A streamed headset comes after the system has started, and a program started before it would
// find none: runsystem holds the program back until the headset has a pose, and says so when none
// comes.
TEST_F(Lifetimes, AProgramThatWaitsForTheHeadsetStartsOnlyOnceItHasAPose) {
    struct Case_t {
        const char* pchSimulatedHeadset;
        int nExitCode;
        const char* pchOutput;
    };
    for (const Case_t& test :
         {Case_t{"true", 0, "ran"}, Case_t{"false", 1, "The headset did not come within 3 s"}}) {
        SCOPED_TRACE(std::string("simulated headset: ") + test.pchSimulatedHeadset);
        CChildProcess runner(
            os::SpawnOptions_t{
                .arguments = {BuildPath("bin/runsystem"), "--wait-for-headset", "3", "--set",
                              std::string("driver_null.enable=") + test.pchSimulatedHeadset, "--",
                              "echo", "ran"}},
            CChildProcess::EErrors::ToOutput);
        const std::string sOutput = runner.ReadAll();
        EXPECT_EQ(runner.Wait(), test.nExitCode);
        EXPECT_THAT(sOutput, testing::HasSubstr(test.pchOutput));
        if (test.nExitCode != 0) {
            EXPECT_THAT(sOutput, testing::Not(testing::HasSubstr("ran\n")));
        }
        EXPECT_TRUE(WaitForNothingRunning(k_endAllowance))
            << "still running:" << DescribeSurvivors();
    }
}

TEST_F(Lifetimes, ACompositorWithoutServerAndClientEnds) {
    StartSystem();
    CSceneApp app({"events on"});
    ASSERT_TRUE(app.WaitForFrames(2));
    auto compositor = os::CProcess::Open(FindCompositor());
    ASSERT_TRUE(compositor);

    app.Process().Kill();
    KillServer();
    EXPECT_TRUE(compositor->WaitForExit(k_unusedCompositorAllowance));
}

// The compositor stays connected to the server after the application has gone, as it serves the
// next one: it must not keep the server alive, nor the server it.
TEST_F(Lifetimes, AServerAndItsCompositorEndOnceTheLastApplicationHasGone) {
    StartSystem();
    CSceneApp app({"events on"});
    ASSERT_TRUE(app.WaitForFrames(2));
    auto compositor = os::CProcess::Open(FindCompositor());
    ASSERT_TRUE(compositor);

    EXPECT_EQ(app.Quit(), 0);
    EXPECT_EQ(WaitForServerExit(), 0);
    EXPECT_TRUE(WaitForServerLog("Shutting down because nobody is connected"));
    EXPECT_TRUE(compositor->WaitForExit(k_unusedCompositorAllowance));
    EXPECT_TRUE(WaitForNothingRunning(k_patience)) << "still running:" << DescribeSurvivors();
}

// Killed itself, the runner can end nothing: what it ran goes all the same, with every process
// that the program started, also one that left it.
TEST_F(Lifetimes, AKilledRunnerTakesTheProgramAndAllThatItStartedWithIt) {
    CChildProcess runner = StartProgram(
        {BuildPath("bin/runsystem"), "--", "bash", "-c", "sleep 600 & (sleep 600 &) ; cat"});
    ASSERT_TRUE(
        WaitFor([] { return os::FindProcessesByName("sleep").size() == 2; }, 60s + k_patience))
        << DescribeSurvivors();
    ASSERT_TRUE(WaitFor([] { return !os::FindProcessesByName("cat").empty(); }));
    runner.Kill();
    EXPECT_TRUE(WaitForNothingRunning(k_endAllowance)) << "still running:" << DescribeSurvivors();
}

TEST_F(Lifetimes, RemovingTheRunFolderEndsEveryProcessOfTheSystem) {
    StartSystem();
    CSceneApp app({"events on"});
    ASSERT_TRUE(app.WaitForFrames(2));
    ASSERT_NE(FindCompositor(), 0u);

    // As `rm -r` would, this fails where a process adds a file while the folder is emptied; the
    // user then removes it again.
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        std::filesystem::remove_all(RunPath(), error);
        return !error;
    }));
    EXPECT_TRUE(WaitForNothingRunning(k_patience)) << "still running:" << DescribeSurvivors();
}

/// The seconds of the day at which each line of the compositor's log that says that was written,
/// by the line without what the log puts before it.
std::map<std::string, std::vector<double>> FindCompositorLines(const std::string& sLog,
                                                               const std::regex& pattern) {
    static const std::regex k_stamp(R"(^.* (\d\d):(\d\d):(\d\d\.\d+) \[\w+\] - (.*)$)");
    std::map<std::string, std::vector<double>> times;
    std::istringstream lines(sLog);
    std::smatch match;
    for (std::string sLine; std::getline(lines, sLine);) {
        if (!std::regex_match(sLine, match, k_stamp) || !std::regex_match(match.str(4), pattern))
            continue;
        times[match.str(4)].push_back(std::stoi(match.str(1)) * 3600 +
                                      std::stoi(match.str(2)) * 60 + std::stod(match.str(3)));
    }
    return times;
}

TEST_F(Lifetimes, AKilledApplicationsHandlesAreLoggedOncePerHandleAndCause) {
    StartSystem();
    CSceneApp scene({"events on"});
    ASSERT_TRUE(scene.WaitForFrames(2));
    CSceneApp overlay({"type " + std::to_string(vr::VRApplication_Overlay), "pause", "events on"});
    ASSERT_EQ(overlay.Send("overlay lifetimes.panel 0"), "0");
    overlay.Process().Kill();

    // The compositor goes on drawing long after the overlay's handles are gone.
    ASSERT_TRUE(scene.WaitForFrames(120));
    scene.Quit();

    const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
    const std::regex k_problem("Shared handle 0x[0-9a-f]+ is not held by any process|"
                               "No holder of shared handle 0x[0-9a-f]+ answers|"
                               "Failed to wait for GPU work");
    // A problem that comes back after ten quiet seconds is a new one, which a loaded machine
    // may see between the start and the kill.
    for (const auto& [sLine, times] : FindCompositorLines(sLog, k_problem)) {
        for (size_t unLine = 1; unLine < times.size(); ++unLine)
            EXPECT_GE(times[unLine] - times[unLine - 1], 9.9) << sLine;
    }
}

} // namespace
