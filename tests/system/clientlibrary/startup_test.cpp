/*
 * Checks when Init may start the server itself, when it refuses, and which helper programs a start
 * brings along. Settings and environment variables are put in place before the Init that should
 * notice them. Child processes wait for a line from the parent, which lets a test line up several
 * starts or hold one half done. For the helpers, scripts stand in that write their arguments to
 * files, and the tests read those files together with the client's own log.
 */
#include "system/clientlibrary/clientfixture.h"
#include "vrcore/singleinstancelock.h"

#include <filesystem>
#include <list>

using namespace support;
using namespace vr;
namespace fs = std::filesystem;

namespace {

/// Connects at the parent's word, and stays until the parent goes.
CHILD_PROCESS(Application) {
    // The child reports that it is running and then blocks, so the parent decides when its Init
    // begins.
    TellParent("ready");
    HearParent();
    EVRInitError eError = VRInitError_None;
    // The first argument is the application type as a number; the second, if given, is the JSON
    // startup info.
    VR_InitInternal2(&eError, EVRApplicationType(std::stoi(arguments.at(0))),
                     arguments.size() > 1 ? arguments[1].c_str() : nullptr);
    TellParent(VR_GetVRInitErrorAsSymbol(eError));
    HearParent();
    return 0;
}

TEST_F(ClientLibrary, ASceneApplicationStartsTheServer) {
    EXPECT_TRUE(VR_IsRuntimeInstalled());
    EXPECT_TRUE(VR_IsHmdPresent());
    // Startup info that cannot be parsed does not fail the start. It is dropped with a log line,
    // which the last check looks for.
    ASSERT_EQ(Init(VRApplication_Scene, "{not json"), VRInitError_None);
    // This has to be an assertion, because the next statement takes element 0 of the process list.
    ASSERT_EQ(CountServers(), 1u);
    EXPECT_THAT(os::GetProcessArguments(os::FindProcessesByName("trackhub")[0]),
                testing::Contains("-waitformonitor"));
    EXPECT_EQ(VRControlPanel()->GetDriverHmdError(nullptr), VRInitError_None);
    EXPECT_TRUE(WaitForLog("appcore_system_clientlibrary_test.txt", "Unable to parse init info"));
}

TEST_F(ClientLibrary, ARefusedApplicationStartsNothingAndMayTryAgain) {
    // Both types are valid but may not start a server, so they get a different error from the
    // numbers 14 and -1, which are no types at all.
    EXPECT_EQ(Init(VRApplication_Background), VRInitError_Init_NoServerForBackgroundApp);
    EXPECT_EQ(Init(VRApplication_RoomView), VRInitError_Init_NoServerForBackgroundApp);
    EXPECT_EQ(Init(EVRApplicationType(14)), VRInitError_Init_InvalidApplicationType);
    EXPECT_EQ(Init(EVRApplicationType(-1)), VRInitError_Init_InvalidApplicationType);

    SetVariable("VR_OVERRIDE", TempPath("nowhere"));
    EXPECT_FALSE(VR_IsRuntimeInstalled());
    EXPECT_EQ(Init(VRApplication_Scene), VRInitError_Init_InstallationNotFound);
    // Each variable is cleared before the next case, or its own refusal could hide the one being
    // tested.
    SetVariable("VR_OVERRIDE", std::nullopt);

    SetVariable("LUMETRA_APP_CONTAINER", "1");
    EXPECT_EQ(Init(VRApplication_Scene), VRInitError_Init_NoServerForAppContainer);
    SetVariable("LUMETRA_APP_CONTAINER", std::nullopt);

    // The streaming driver's headset may come over the network at any time, and the outside
    // maker's drivers look for their headsets themselves, so each counts as present whenever it
    // is enabled.
    SetSetting("driver_null", "enable", false);
    SetSetting("driver_tethra", "enable", false);
    SetSetting("driver_halden", "enable", false);
    SetSetting("driver_halden_legacy", "enable", false);
    EXPECT_FALSE(VR_IsHmdPresent());
    EXPECT_EQ(Init(VRApplication_Scene), VRInitError_Init_HmdNotFoundPresenceFailed);
    // A failed Init leaves the process unconnected, so even the settings interface is out of
    // reach.
    EXPECT_EQ(AskFor(IVRSettings_Version), VRInitError_Init_NotInitialized);
    EXPECT_EQ(CountServers(), 0u);

    // The drivers are still disabled here. A web helper connects without a headset, but is refused
    // the interface that needs one.
    EXPECT_EQ(Init(VRApplication_WebHelper), VRInitError_None);
    EXPECT_EQ(AskFor(IVRHeadsetView_Version), VRInitError_Init_HmdNotFound);
}

TEST_F(ClientLibrary, TenApplicationsStartingAtOnceGetOneServer) {
    std::list<CChildProcess> applications;
    for (int n = 0; n < 10; ++n)
        applications.push_back(StartChild("Application", {std::to_string(VRApplication_Overlay)}));
    // The loops must stay separate. All ten children have to be waiting before the first "go", and
    // all must get it before any answer is read, since reading blocks until that child's Init is
    // over; merged loops would run the starts one after another.
    for (CChildProcess& application : applications)
        ASSERT_EQ(application.ReadLine(), "ready");
    for (CChildProcess& application : applications)
        application.WriteLine("go");
    for (CChildProcess& application : applications)
        EXPECT_EQ(application.ReadLine(), "VRInitError_None");

    // The count is polled, so a surplus process that is just ending does not fail the test.
    EXPECT_TRUE(WaitFor([] { return CountServers() == 1; }));
    const std::string sLog = ReadFile(LogPath("trackhub.txt"));
    // The first and last match being at the same place means that the line does not occur twice,
    // so no second server got as far as logging its startup.
    EXPECT_EQ(sLog.find("startup with PID"), sLog.rfind("startup with PID"));
}

TEST_F(ClientLibrary, OneBootstrapperAtATimeStartsTheSystem) {
    // The startup info makes the child stop inside Init and names its log, which gives the test a
    // bootstrapper that is caught midway.
    auto hanging = StartChild("Application", {std::to_string(VRApplication_Bootstrapper),
                                              R"({"hangInit": true, "log_file_name": "hang"})"});
    hanging.WriteLine("go");
    // Without this wait, the Init below could get in ahead of the child and succeed.
    ASSERT_TRUE(WaitForLog("hang.txt", "Deliberately hanging"));
    EXPECT_EQ(Init(VRApplication_Bootstrapper), VRInitError_Init_DuplicateBootstrapper);
    // Killing the child must free its claim, or the next bootstrapper would be refused as a
    // duplicate too.
    hanging.Kill();

    // The escaped JSON decodes to a "b" -c. It reaches the server as one last argument, with its
    // spaces and quotes intact.
    ASSERT_EQ(Init(VRApplication_Bootstrapper, R"({"StartupInfoArg": "a \"b\" -c"})"),
              VRInitError_None);
    EXPECT_EQ(os::GetProcessArguments(os::FindProcessesByName("trackhub").at(0)).back(),
              "a \"b\" -c");
    // Once the server is up, a further bootstrapper is told that the system runs, not that it is a
    // duplicate.
    EXPECT_EQ(Init(VRApplication_Bootstrapper), VRInitError_Init_AlreadyRunning);
}

/// A copy of the runtime whose programs, but for the server, only record their arguments.
class RecordedPrograms : public ClientLibrary {
protected:
    RecordedPrograms() {
        const fs::path bin = TempPath("runtime/bin/linux64");
        for (const char* pchName : {"statuspanel", "menushell", "launchgate"})
            WriteRecorder(bin / pchName);
        // This program has a directory of its own, so it is written outside the loop.
        WriteRecorder(TempPath("runtime/bin/webshell/linux64/webshell"));
        UseRuntimeCopy();
        UseWebHelper();
        UseStatusPanel();
        UseDashboard();
    }

    // Waits for the script's closing newline, since the program runs on its own time and an
    // earlier read could find half a record. After a timeout the expectation fails and whatever
    // was written is returned.
    std::string ArgumentsOf(const std::string& sProgram) const {
        const std::string sRecord = TempPath(sProgram + ".arguments");
        EXPECT_TRUE(WaitFor([&] { return ReadFile(sRecord).ends_with('\n'); })) << sProgram;
        return ReadFile(sRecord);
    }

    /// The log tells, since a program that was started may not have written anything yet.
    bool WasStarted(const std::string& sProgram) const { return CountStarts(sProgram) > 0; }

    // Counts the "<program> with pid" lines in this process's log. Each search resumes one
    // character past the last hit, and a missing log line gives 0.
    size_t CountStarts(const std::string& sProgram) const {
        const std::string sLog = ReadFile(LogPath("appcore_system_clientlibrary_test.txt"));
        const std::string sLine = sProgram + " with pid";
        size_t unCount = 0;
        for (size_t unAt = sLog.find(sLine); unAt != std::string::npos;
             unAt = sLog.find(sLine, unAt + 1))
            ++unCount;
        return unCount;
    }

private:
    void WriteRecorder(const fs::path& program) const {
        // Each argument is put in its own brackets, so one with a space stays recognizable: "x y"
        // becomes [x y]. A space and the value of QuarnGameId follow, so a line ends in "] " when
        // that is unset. The file is overwritten by each run and holds the latest start alone.
        WriteFile(program, "#!/bin/sh\n{ printf '[%s]' \"$@\"; echo \" $QuarnGameId\"; } >" +
                               TempPath(program.filename().string() + ".arguments") + "\n");
        // The script has to be executable, or it could not be started in the program's place.
        fs::permissions(program, fs::perms::owner_all);
    }
};

TEST_F(RecordedPrograms, AFailedStartBringsUpTheStatusPanelAlone) {
    SetSetting("driver_null", "enable", false);
    SetSetting("driver_tethra", "enable", false);
    SetSetting("driver_halden", "enable", false);
    SetSetting("driver_halden_legacy", "enable", false);
    SetSetting("lumetra", "startDashboardFromAppLaunch", true);
    // The double space in the panel's arguments separates two of them and yields no empty one,
    // while the startup reason stays a single argument. The dashboard setting is on to show that a
    // failed start overrules it.
    EXPECT_EQ(
        Init(VRApplication_Scene, R"({"StatusPanelArgs": "-a  -b", "startup_reason": "x y"})"),
        VRInitError_Init_HmdNotFoundPresenceFailed);
    EXPECT_EQ(ArgumentsOf("statuspanel"),
              "[-nokillprocess][-a][-b][-startupexename][system_clientlibrary_test]"
              "[-startupreason][x y][-startupapptype][1] \n");
    // The record read above proves that the failure has been dealt with by the time the log is
    // searched.
    EXPECT_FALSE(WasStarted("menushell") || WasStarted("webshell"));
}

TEST_F(RecordedPrograms, TheTypeAndTheSettingsDecideWhatAGoodStartBringsUp) {
    SetSetting("lumetra", "startDashboardFromAppLaunch", true);
    SetSetting("lumetra", "startMonitorFromAppLaunch", false);
    StartSystem();
    // A background application brings up no dashboard, although the setting asks for one.
    ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
    EXPECT_EQ(VRControlPanel()->LaunchSystemForStatusPanel(),
              VRInitError_Init_InvalidApplicationType);
    EXPECT_FALSE(WasStarted("menushell") || WasStarted("webshell"));

    ASSERT_EQ(Init(VRApplication_Overlay), VRInitError_None);
    EXPECT_TRUE(WasStarted("menushell"));
    EXPECT_EQ(ArgumentsOf("webshell"), "[-lang=en_us] 740100\n");
    // The web helper was given a game id in its environment; that variable must not stay behind in
    // this process.
    EXPECT_EQ(getenv("QuarnGameId"), nullptr);
    EXPECT_FALSE(WasStarted("statuspanel"));
}

TEST_F(RecordedPrograms, EachSystemStartsItsOwnWebHelperUnlessItsTestSaysNo) {
    StartSystem();
    // A program of that name which holds no lock here, as another system's web helper would be.
    fs::copy("/bin/sleep", TempPath("webshell"));
    // Runs for ten minutes under the helper's name, so a check by process name would wrongly find
    // the helper already running.
    CChildProcess otherSystems = StartProgram({TempPath("webshell"), "600"});

    ASSERT_EQ(Init(VRApplication_Overlay), VRInitError_None);
    // The recorder exits after writing its line and holds no lock, so the test takes the lock
    // itself below to look like a running helper.
    EXPECT_EQ(CountStarts("webshell"), 1u);
    {
        // Held by the running web helper of this system.
        const CSingleInstanceLock webHelper("webshell.exe");
        ASSERT_EQ(Init(VRApplication_Overlay), VRInitError_None);
        EXPECT_EQ(CountStarts("webshell"), 1u);
    }
    // The lock was released at the end of the block, so it is now this switch alone that keeps the
    // count at 1.
    UseWebHelper(false);
    ASSERT_EQ(Init(VRApplication_Overlay), VRInitError_None);
    EXPECT_EQ(CountStarts("webshell"), 1u);
    EXPECT_TRUE(WaitForLog("appcore_system_clientlibrary_test.txt",
                           "Skipping WebShell startup because LUMETRA_SKIP_WEB_HELPER is set."));
}

TEST_F(RecordedPrograms, AWatchdogLoadsTheDriversAndStartsTheSystemWhenOneWakes) {
    const std::string sDriver = TempPath("waking");
    fs::copy(BuildPath("testbin/drivers/waking"), sDriver, fs::copy_options::recursive);
    // The copied driver gets a manifest of its own before it is registered and enabled, since Init
    // is what loads it.
    WriteFile(sDriver + "/driver.vrdrivermanifest",
              R"({"name": "waking", "hmd_presence": ["*.*"]})");
    AddExternalDriver(sDriver);
    SetSetting("driver_waking", "enable", true);

    SetSetting("power", "autoLaunchLumetraOnButtonPress", false);
    // The setting is checked first: when it is off, nothing is launched even though the driver
    // would wake at once.
    EXPECT_EQ(Init(VRApplication_QuarnWatchdog), VRInitError_Init_WatchdogDisabledInSettings);
    EXPECT_FALSE(WasStarted("launchgate"));

    SetSetting("power", "autoLaunchLumetraOnButtonPress", true);
    ASSERT_EQ(Init(VRApplication_QuarnWatchdog), VRInitError_None);
    // The driver wakes during its own Init, so this launch needs no further trigger. The launcher
    // is a recorder here, which is why no server appears and the calls below run without one.
    EXPECT_EQ(ArgumentsOf("launchgate"), "[-startupreason][watchdog_controller] \n");
    EXPECT_TRUE(WaitForLog("appcore_system_clientlibrary_test.txt", "waking: watching"));
    EXPECT_TRUE(VRSettings()->GetBool("driver_waking", "enable"));
    EXPECT_EQ(AskFor(IVROverlay_Version), VRInitError_Init_NotAvailableToWatchdogApps);

    // What needs the server fails without one, and takes nothing down.
    IVRSystem& system = *VRSystem();
    const DistortionCoordinate_t point{0.5f, 0.25f};
    DistortionCoordinate_t distorted{};
    EXPECT_FALSE(system.ComputeDistortionBatched(Eye_Left, DistortionChannel_Green, false, 1,
                                                 &point, &distorted));
    system.TriggerHapticPulse(1, 0, 500);
    system.AcknowledgeQuit_Exiting();
    EXPECT_EQ(CountServers(), 0u);

    // With a real server up, a watchdog has nothing to wait for and is refused.
    StartServer();
    EXPECT_EQ(Init(VRApplication_QuarnWatchdog), VRInitError_Init_AlreadyRunning);
}

} // namespace
