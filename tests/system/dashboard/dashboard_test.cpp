// The dashboard process in a running system on an X display of the test's own, with a capture
// library that tells each call through the dashboard's log.

#include "os/process.h"
#include "quarn_api64/weblink/websocketclient.h"
#include "support/gpu/virtualdesktop.h"
#include "support/programcopy.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "support/system/runningsystem.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/registry.h"
#include "vrcore/strings.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

using namespace support;
using testing::HasSubstr;

namespace {

constexpr char k_pchLog[] = "menushell.txt";
constexpr char k_pchGpuPreferenceKey[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\DirectX\\UserGpuPreferences";
constexpr int k_nExitNoRuntime = 254;
constexpr int k_nExitMissingPart = 253;

size_t CountOf(const std::string& sText, std::string_view svPart) {
    size_t unCount = 0;
    for (size_t unAt = sText.find(svPart); unAt != std::string::npos;
         unAt = sText.find(svPart, unAt + 1))
        ++unCount;
    return unCount;
}

/// The test's own client of the X display: the core pointer and the display's monitors.
class CXClient {
public:
    CXClient() : m_pDisplay(XOpenDisplay(nullptr)) {
        if (!m_pDisplay)
            throw std::runtime_error("no X display");
    }
    ~CXClient() { XCloseDisplay(m_pDisplay); }

    /// As a person's mouse, or a remote desktop's, moves the core pointer: through XTEST.
    void MovePointer(int nX, int nY) const {
        XTestFakeMotionEvent(m_pDisplay, DefaultScreen(m_pDisplay), nX, nY, CurrentTime);
        XSync(m_pDisplay, False);
    }

    /// A monitor on the right half of the screen, as `xrandr --setmonitor` makes one.
    void AddMonitor(const char* pchName) const {
        XRRMonitorInfo monitor{};
        monitor.name = XInternAtom(m_pDisplay, pchName, False);
        monitor.x = 640;
        monitor.width = 640;
        monitor.height = 720;
        monitor.mwidth = 170;
        monitor.mheight = 190;
        monitor.noutput = 0;
        XRRSetMonitor(m_pDisplay, DefaultRootWindow(m_pDisplay), &monitor);
        XSync(m_pDisplay, False);
    }

    void RemoveMonitor(const char* pchName) const {
        XRRDeleteMonitor(m_pDisplay, DefaultRootWindow(m_pDisplay),
                         XInternAtom(m_pDisplay, pchName, False));
        XSync(m_pDisplay, False);
    }

private:
    Display* const m_pDisplay;
};

class Dashboard : public RunningSystem {
protected:
    Dashboard() {
        SetVariable("LD_LIBRARY_PATH", DESKVIEW_DOUBLE_FOLDER);
        SetVariable("QUARN_STORE_DIR", TempPath("store"));
        WriteFile(TempPath("store/client.json"),
                  R"({"running": true, "userId": "7", "users": {"7": "Ada"}})");
        SetVariable("TEMP", TempPath("screenshots"));
        std::filesystem::create_directories(TempPath("screenshots"));
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
    }

    /// One that the server does not start again when it ends, unless asked.
    CChildProcess StartMenuShell(Arguments arguments = {}, bool bRestarted = false) const {
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/menushell"));
        if (!bRestarted)
            arguments.push_back("-noAutoRestart");
        return StartProgram(std::move(arguments));
    }

    /// Started, connected, and its library told to capture.
    CChildProcess StartRunningMenuShell(Arguments arguments = {}, bool bRestarted = false) const {
        const size_t unStartsBefore = CountOf(Log(), k_pchRunning);
        CChildProcess menuShell = StartMenuShell(std::move(arguments), bRestarted);
        EXPECT_TRUE(WaitFor([&] { return CountOf(Log(), k_pchRunning) > unStartsBefore; }));
        return menuShell;
    }

    static std::string Program() { return RuntimePath("bin/linux64/menushell"); }

    /// No GPU runs a device under the preferences listed, as "0,1"; the others capture the same.
    void RefuseDevicesUnderPreferences(const char* pchPreferences) {
        SetVariable("VK_LAYER_PATH", BuildPath("testbin/vendor/vulkanmaker"));
        SetVariable("VK_INSTANCE_LAYERS", "VK_LAYER_LUMETRA_second_maker");
        SetVariable("LUMETRA_SIM_GPU_VENDOR_ID", "10005");
        SetVariable("LUMETRA_SIM_GPU_HIDE_NOTHING", "1");
        SetVariable("LUMETRA_SIM_GPU_REFUSED_PRIMES", pchPreferences);
    }

    /// Preference 0 captures nothing; 1 and 2 capture the same, so 1 is the best.
    void RefuseDevicesUnderPreferenceZero() { RefuseDevicesUnderPreferences("0"); }

    /// One other dashboard runs, started by that one with the switch alone.
    static void ExpectRestartedAfter(uint32_t unOldProcess) {
        std::vector<uint32_t> running;
        ASSERT_TRUE(WaitFor([&] {
            running = os::FindProcessesByName("menushell");
            return running.size() == 1 && running[0] != unOldProcess;
        }));
        EXPECT_THAT(os::GetProcessArguments(running[0]),
                    testing::ElementsAre(Program(), "-skip_duplication_gpu_check"));
    }

    static constexpr char k_pchRunning[] = "Registered raw input devices successfully";

    std::string Log() const { return ReadFile(LogPath(k_pchLog)); }

    void PostEvent(vr::EVREventType eType, vr::VREventData_t data = {}) {
        Server().PostEvent({.eType = eType, .data = data});
    }

    /// As a person asks for a screenshot: the right controller's system button and thumbstick
    /// pressed together, held until the compositor has seen them, then let go.
    void TakeScreenshotWithTheController() {
        for (const char* pchInput : {"system", "thumbstick"})
            ASSERT_TRUE(PressButton(k_unRightController, pchInput, true));
        EXPECT_TRUE(Server().WaitForEvent(vr::VREvent_ScreenshotTriggered));
        for (const char* pchInput : {"thumbstick", "system"})
            ASSERT_TRUE(PressButton(k_unRightController, pchInput, false));
    }

    std::optional<CVirtualDesktop> m_desktop;
};

TEST_F(Dashboard, RunsAsTheOnlyInstanceDrivesItsLibraryAndEndsWithZeroOnQuit) {
    CChildProcess first = StartRunningMenuShell();
    EXPECT_TRUE(WaitForLog(k_pchLog, "[deskview_graphics_capture] EnableRawMouseChecks"));
    EXPECT_THAT(Log(), HasSubstr("DU rododevoz (v"));
    EXPECT_THAT(Log(), HasSubstr("[deskview_graphics_capture] Init\n"));

    // A second start leaves before it opens the log.
    CChildProcess second = StartMenuShell();
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_THAT(Log(), testing::Not(HasSubstr("PID=" + std::to_string(second.Id()))));

    // One that a restart started runs beside it, until the quit event ends both.
    CChildProcess restarted = StartMenuShell({"-skip_duplication_gpu_check"});
    EXPECT_TRUE(WaitFor(
        [&] { return CountOf(Log(), "[deskview_graphics_capture] EnableRawMouseChecks") == 2; }));
    PostEvent(vr::VREvent_Quit);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(restarted.Wait(), 0);
    EXPECT_EQ(CountOf(Log(), "[deskview_graphics_capture] Shutdown"), 2u);
}

TEST_F(Dashboard, OutlivesItsXDisplay) {
    CChildProcess menuShell = StartRunningMenuShell();
    m_desktop.reset();
    EXPECT_TRUE(WaitForLog(k_pchLog, "Error encountered pumping Windows messages."));
    PostEvent(vr::VREvent_Quit);
    EXPECT_EQ(menuShell.Wait(), 0);
    EXPECT_EQ(CountOf(Log(), "Error encountered pumping Windows messages."), 1u);
}

TEST_F(Dashboard, WithoutTheNewDesktopOrADisplayItCapturesNothingAndStillServes) {
    const std::function<void()> withouts[] = {
        [&] { SetSetting("dashboard", "useNewDesktop", false); },
        [&] {
            SetSetting("dashboard", "useNewDesktop", true);
            // Its number may soon be another test's display.
            m_desktop.reset();
            SetVariable("DISPLAY", std::nullopt);
        },
    };
    size_t unStarts = 0;
    for (const std::function<void()>& without : withouts) {
        without();
        CChildProcess menuShell = StartMenuShell();
        EXPECT_TRUE(WaitFor([&] { return CountOf(Log(), "[Quarn] Quarn INIT.") > unStarts; }));
        ++unStarts;
        PostEvent(vr::VREvent_Quit);
        EXPECT_EQ(menuShell.Wait(), 0);
    }
    EXPECT_THAT(Log(), testing::Not(HasSubstr("[deskview")));
    EXPECT_THAT(Log(), testing::Not(HasSubstr("raw input devices")));
}

TEST_F(Dashboard, IsStartedWithTheFirstSceneApplication) {
    UseDashboard();
    CSceneApp app;
    EXPECT_TRUE(WaitForLog(k_pchLog, k_pchRunning));
    EXPECT_EQ(os::FindProcessesByName("menushell").size(), 1u);
}

TEST_F(Dashboard, IsStartedAgainByTheServerWhenKilled) {
    CChildProcess menuShell = StartRunningMenuShell({}, true);
    menuShell.Kill();
    EXPECT_TRUE(WaitForServerLog("The dashboard has stopped. Restart 1 of 10"));
    EXPECT_TRUE(WaitFor([&] { return CountOf(Log(), "[deskview_graphics_capture] Init\n") == 2; }));
}

TEST_F(Dashboard, IsStartedAgainTenTimesAtMostAndThenSaysSoOnce) {
    StartRunningMenuShell({}, true).Kill();
    for (int nRestart = 1; nRestart <= 10; ++nRestart) {
        const size_t unStartsBefore = CountOf(Log(), k_pchRunning);
        ASSERT_TRUE(WaitForServerLog("The dashboard has stopped. Restart " +
                                     std::to_string(nRestart) + " of 10"));
        // Only once it is a client does its end count as a death.
        ASSERT_TRUE(WaitFor([&] { return CountOf(Log(), k_pchRunning) > unStartsBefore; }));
        const std::vector<uint32_t> running = os::FindProcessesByName("menushell");
        ASSERT_EQ(running.size(), 1u);
        auto restarted = os::CProcess::Open(running.front());
        ASSERT_TRUE(restarted && restarted->Signal(os::ESignal::Kill));
        ASSERT_TRUE(restarted->WaitForExit(os::CDeadline(k_patience)));
    }
    const std::string sLine = "The dashboard has stopped too often to be started again";
    ASSERT_TRUE(WaitForServerLog(sLine));
    EXPECT_EQ(CountLogLines("trackhub.txt", sLine), 1u);
    EXPECT_EQ(CountLogLines("trackhub.txt", "The dashboard has stopped. Restart"), 10u);
    EXPECT_TRUE(os::FindProcessesByName("menushell").empty());
}

TEST_F(Dashboard, WhatItCannotDoWithoutEndsItWithItsCode) {
    struct Case_t {
        const char* pchVariable;
        std::string sValue;
        int nExitCode;
        const char* pchLine;
    };
    // A runtime folder whose client library lacks the overlays' interface: the dashboard connects
    // through it, and the compositor's interface, which it asks for first, is had.
    std::filesystem::create_directories(TempPath("runtime/bin/linux64"));
    std::filesystem::copy_file(BuildPath("testbin/withoutoverlay/appcore_x64.so"),
                               TempPath("runtime/bin/linux64/appcore_x64.so"));
    const Case_t cases[] = {
        {"VR_OVERRIDE", TempPath("nowhere"), k_nExitNoRuntime,
         "VR_Init failed with VRInitError_Init_InstallationNotFound"},
        {"LUMETRA_DESKVIEW_DOUBLE_REFUSE", "1", k_nExitMissingPart,
         "Failed to initialize deskview. Exiting."},
        {"VR_OVERRIDE", MakeRuntimeCopy(), k_nExitMissingPart,
         "Unable to initialize necessary Tandril interface (overlay)"},
    };
    for (const Case_t& test : cases) {
        const char* pchBefore = std::getenv(test.pchVariable);
        const std::optional<std::string> sBefore =
            pchBefore ? std::optional<std::string>(pchBefore) : std::nullopt;
        SetVariable(test.pchVariable, test.sValue);
        EXPECT_EQ(StartMenuShell().Wait(), test.nExitCode) << test.pchLine;
        EXPECT_THAT(Log(), HasSubstr(test.pchLine));
        SetVariable(test.pchVariable, sBefore);
    }

    // A copy of the program in a folder of its own, beside the libraries that it links but no
    // capture library, finds none on the search path nor beside itself.
    const std::string sAlone = TempPath("alone/menushell");
    CopyProgram(Program(), sAlone);
    SetVariable("LD_LIBRARY_PATH", TempPath());
    EXPECT_EQ(StartProgram({sAlone, "-noAutoRestart"}).Wait(), k_nExitMissingPart);
    EXPECT_THAT(Log(), HasSubstr("Unable to load deskview. Exiting."));
}

TEST_F(Dashboard, ACaptureLibraryThatCannotRunOnTheHeadsetsGpuEndsItWithItsCode) {
    // The compositor runs where it can. The dashboard is started, as after a restart, under a
    // choice of GPU on which no device runs: its stored preference, else the DRI_PRIME that it
    // inherited. Its own capture library cannot start there.
    CSceneApp app;
    ASSERT_TRUE(app.WaitForFrames(1));
    RefuseDevicesUnderPreferences("1");
    SetVariable("LD_LIBRARY_PATH", std::nullopt);
    struct Case_t {
        std::optional<std::string> sStored;
        std::optional<std::string> sInherited;
    };
    const Case_t cases[] = {
        {"GpuPreference=1;", "2"},
        {std::nullopt, "1"},
    };
    for (const Case_t& test : cases) {
        if (test.sStored)
            ASSERT_TRUE(RegistrySetValue(k_pchGpuPreferenceKey, Program(), *test.sStored));
        else
            ASSERT_TRUE(RegistryDeleteValue(k_pchGpuPreferenceKey, Program()));
        SetVariable("DRI_PRIME", test.sInherited);
        const size_t unFailuresBefore = CountOf(Log(), "HMD D3D11CreateDevice failed.");
        EXPECT_EQ(StartMenuShell({"-skip_duplication_gpu_check"}).Wait(), k_nExitMissingPart)
            << test.sStored.value_or("none stored");
        const std::string sLog = Log();
        EXPECT_GT(CountOf(sLog, "HMD D3D11CreateDevice failed."), unFailuresBefore);
        EXPECT_THAT(sLog, HasSubstr("Failed to initialize deskview. Exiting."));
    }
}

TEST_F(Dashboard, ACompositorThatDoesNotAnswerEndsItAsAFailedConnection) {
    // The dashboard's start reaches the compositor, so without one that answers the compositor's
    // and the overlays' interfaces are never asked for.
    CSceneApp app;
    ASSERT_TRUE(app.WaitForFrames(1));
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    ASSERT_EQ(compositors.size(), 1u);
    const auto compositor = os::CProcess::Open(compositors.front());
    ASSERT_TRUE(compositor && compositor->Signal(os::ESignal::Stop));
    const std::optional<int> nExitCode = StartMenuShell().Wait();
    ASSERT_TRUE(compositor->Signal(os::ESignal::Continue));
    EXPECT_EQ(nExitCode, k_nExitNoRuntime);
    EXPECT_THAT(Log(), HasSubstr("VR_Init failed with VRInitError_IPC_CompositorConnectFailed"));

    // The compositor goes on, and so does a dashboard started once it answers.
    EXPECT_TRUE(app.WaitForFrames(3));
    CChildProcess menuShell = StartRunningMenuShell();
    PostEvent(vr::VREvent_Quit);
    EXPECT_EQ(menuShell.Wait(), 0);
}

TEST_F(Dashboard, MonitorsThatComeAndGoAreCheckedAndPassedOn) {
    CChildProcess menuShell = StartRunningMenuShell();
    CXClient client;
    client.AddMonitor("right");
    EXPECT_TRUE(WaitForLog(k_pchLog, "[deskview_graphics_capture] OnDeviceChange"));
    std::string sLog = Log();
    for (const char* pchLine :
         {"WM_DEVICECHANGE message recieved.",
          "DBT_DEVICEARRIVAL: A device or piece of media has been inserted",
          "Checking if GPU preference is still valid...", "Sending device changed event."})
        EXPECT_THAT(sLog, HasSubstr(pchLine));

    client.RemoveMonitor("right");
    EXPECT_TRUE(
        WaitFor([&] { return CountOf(Log(), "[deskview_graphics_capture] OnDeviceChange") == 2; }));
    EXPECT_THAT(Log(), HasSubstr("DBT_DEVICEREMOVECOMPLETE: A device or piece of media has been "
                                 "removed."));
    // Both children saw the same monitors under every preference: nothing restarts.
    EXPECT_THAT(Log(), testing::Not(HasSubstr("Better GPU preference is available")));
    EXPECT_FALSE(menuShell.HasExited());
}

TEST_F(Dashboard, EveryRawPointerMotionReachesTheLibrary) {
    // The library's own moves give no raw motion, so whatever moves the pointer is a person's,
    // whichever device it came through.
    CChildProcess menuShell = StartRunningMenuShell();
    CXClient client;
    for (int nStep = 1; nStep <= 3; ++nStep)
        client.MovePointer(100 * nStep, 50);
    EXPECT_TRUE(
        WaitFor([&] { return CountOf(Log(), "[deskview_graphics_capture] OnRawMouseMove") == 3; }));
}

TEST_F(Dashboard, TheGpuPreferenceIsMeasuredByThreeChildrenAndKeptPerProgram) {
    const std::string sProgram = RuntimePath("bin/linux64/menushell");
    struct Case_t {
        std::optional<std::string> sStored;
        const char* pchKept;
    };
    // Every child sees the same display, so the stored preference keeps its tie; a value that
    // is no preference counts as none.
    const Case_t cases[] = {
        {std::nullopt, "GpuPreference=0;"},
        {"GpuPreference=2;", "GpuPreference=2;"},
        {"GpuPreference=7;", "GpuPreference=0;"},
        {"GpuPreference=1", "GpuPreference=0;"},
    };
    for (const Case_t& test : cases) {
        if (test.sStored)
            ASSERT_TRUE(RegistrySetValue(k_pchGpuPreferenceKey, sProgram, *test.sStored));
        else
            ASSERT_TRUE(RegistryDeleteValue(k_pchGpuPreferenceKey, sProgram));
        CChildProcess menuShell = StartRunningMenuShell();
        EXPECT_EQ(RegistryGetString(k_pchGpuPreferenceKey, sProgram), test.pchKept)
            << test.sStored.value_or("none");
        // Nothing restarted: once the children are gone, the one that was started runs alone.
        EXPECT_TRUE(WaitFor([&] {
            return os::FindProcessesByName("menushell") == std::vector<uint32_t>{menuShell.Id()};
        }));
        PostEvent(vr::VREvent_Quit);
        EXPECT_EQ(menuShell.Wait(), 0);
    }
}

/// The preferences under which no device runs, and the best one that is left.
struct RefusedPreferences_t {
    const char* pchRefused;
    const char* pchBest;
};

/// Each preference is measured by a child of its own: the best is the first that captures more
/// than the stored one, whichever children fail.
class BetterGpuPreference : public Dashboard,
                            public testing::WithParamInterface<RefusedPreferences_t> {};

TEST_P(BetterGpuPreference, IsStoredAndAProcessStartedUnderIt) {
    // The compositor runs where it can; the dashboard inherits a DRI_PRIME on which no device
    // runs, and captures with its own library.
    CSceneApp app;
    ASSERT_TRUE(app.WaitForFrames(1));
    RefuseDevicesUnderPreferences(GetParam().pchRefused);
    SetVariable("DRI_PRIME", "0");
    SetVariable("LD_LIBRARY_PATH", std::nullopt);
    ASSERT_TRUE(RegistrySetValue(k_pchGpuPreferenceKey, Program(), "GpuPreference=0;"));

    CChildProcess checking = StartMenuShell();
    EXPECT_EQ(checking.Wait(), 0);
    EXPECT_EQ(RegistryGetString(k_pchGpuPreferenceKey, Program()), GetParam().pchBest);
    ExpectRestartedAfter(checking.Id());
    // The new one runs on the better GPU: its capture library starts there and captures.
    EXPECT_TRUE(WaitFor([&] { return CountOf(Log(), k_pchRunning) == 1; }));
    EXPECT_TRUE(WaitForLog(k_pchLog, "Started desktop capture for display 1."));
    const std::string sLog = Log();
    EXPECT_THAT(sLog, testing::Not(HasSubstr("Failed to initialize deskview.")));
    EXPECT_THAT(sLog, testing::Not(HasSubstr("PID=" + std::to_string(checking.Id()))));
}

INSTANTIATE_TEST_SUITE_P(Refused, BetterGpuPreference,
                         testing::Values(RefusedPreferences_t{"0", "GpuPreference=1;"},
                                         RefusedPreferences_t{"0,1", "GpuPreference=2;"}),
                         [](const auto& info) { return info.index == 0 ? "Zero" : "ZeroAndOne"; });

TEST_F(Dashboard, AMonitorChangeThatMakesAnotherPreferenceBetterRestartsIt) {
    RefuseDevicesUnderPreferenceZero();
    ASSERT_TRUE(RegistrySetValue(k_pchGpuPreferenceKey, Program(), "GpuPreference=1;"));
    CChildProcess menuShell = StartRunningMenuShell();
    // The user's own choice, which captures nothing here.
    ASSERT_TRUE(RegistrySetValue(k_pchGpuPreferenceKey, Program(), "GpuPreference=0;"));
    CXClient().AddMonitor("right");
    EXPECT_EQ(menuShell.Wait(), 0);
    EXPECT_THAT(Log(), HasSubstr("Better GPU preference is available, scheduling restart."));
    EXPECT_THAT(Log(), HasSubstr("[deskview_graphics_capture] Shutdown"));
    EXPECT_EQ(RegistryGetString(k_pchGpuPreferenceKey, Program()), "GpuPreference=1;");
    ExpectRestartedAfter(menuShell.Id());
}

TEST_F(Dashboard, AChildReportsTheMonitorsThatItCanCapture) {
    CChildProcess child = StartMenuShell({"-duplication_gpu_check"});
    const std::string sAnswer = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_EQ(sAnswer.size(), sizeof(int32_t));
    int32_t nMonitors = 0;
    std::memcpy(&nMonitors, sAnswer.data(), sizeof(nMonitors));
    EXPECT_EQ(nMonitors, 1);
}

TEST_F(Dashboard, AScreenshotAskedForWithTheControllerReachesTheStoreClientOnceTaken) {
    CChildProcess menuShell = StartRunningMenuShell();
    CSceneApp app;
    ASSERT_TRUE(app.WaitForFrames(3));
    const std::string sRecord = TempPath("store/screenshots.txt");
    const auto Submissions = [&] {
        std::vector<std::string> lines = SplitString(ReadFile(sRecord), '\n');
        std::erase(lines, "");
        return lines;
    };

    // A failure of somebody else's screenshot, heard while ours is taken, leaves ours pending.
    // The compositor saves two pictures before it answers, so the failure mostly comes first;
    // one that came after shows nothing, and the action is taken again.
    constexpr vr::ScreenshotHandle_t k_unOthers = 0xdead;
    constexpr char k_pchRequested[] = "Screenshot: Screenshot requested";
    const auto ClientLog = [&] { return ReadFile(LogPath("appcore_menushell.txt")); };
    const auto IsOthersFailureOrTaken = [&](const VREventRecord_t& event) {
        return (event.eType == vr::VREvent_ScreenshotFailed &&
                event.data.screenshot.unHandle == k_unOthers) ||
               event.eType == vr::VREvent_ScreenshotTaken;
    };
    std::optional<VREventRecord_t> taken;
    bool bFailureCameFirst = false;
    for (size_t unTaken = 1; !bFailureCameFirst && unTaken <= 3; ++unTaken) {
        const size_t unRequestsBefore = CountOf(ClientLog(), k_pchRequested);
        ASSERT_NO_FATAL_FAILURE(TakeScreenshotWithTheController());
        ASSERT_TRUE(
            WaitFor([&] { return CountOf(ClientLog(), k_pchRequested) > unRequestsBefore; }));
        PostEvent(vr::VREvent_ScreenshotFailed, {.screenshot = {.unHandle = k_unOthers}});
        const std::optional<VREventRecord_t> first = Server().WaitForEvent(IsOthersFailureOrTaken);
        ASSERT_TRUE(first);
        bFailureCameFirst = first->eType == vr::VREvent_ScreenshotFailed;
        const std::optional<VREventRecord_t> second = Server().WaitForEvent(IsOthersFailureOrTaken);
        ASSERT_TRUE(second);
        taken = bFailureCameFirst ? second : first;
        ASSERT_TRUE(WaitFor([&] { return Submissions().size() == unTaken; }));
    }
    ASSERT_TRUE(bFailureCameFirst) << "the compositor answered before the other failure each time";
    const std::vector<std::string> fields = SplitString(Submissions().back(), '\t');
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "2");
    EXPECT_THAT(fields[1], testing::StartsWith(TempPath("screenshots") + "/Screenshot_"));
    EXPECT_EQ(fields[2], fields[1].substr(0, fields[1].size() - 4) + "_VR.png");
    for (const std::string& sFile : {fields[1], fields[2]})
        EXPECT_TRUE(FileExists(sFile)) << sFile;

    // An application's screenshot passed on to the dashboard goes to the store client too.
    ASSERT_EQ(taken->eType, vr::VREvent_ScreenshotTaken);
    const size_t unSubmitted = Submissions().size();
    PostEvent(vr::VREvent_SubmitScreenshotToDashboard, taken->data);
    ASSERT_TRUE(WaitFor([&] { return Submissions().size() == unSubmitted + 1; }));
    EXPECT_EQ(Submissions().back(), Submissions()[unSubmitted - 1]);

    // The store client may refuse one; nothing else changes.
    WriteFile(
        TempPath("store/client.json"),
        R"({"running": true, "userId": "7", "users": {"7": "Ada"}, "refuseScreenshots": true})");
    PostEvent(vr::VREvent_SubmitScreenshotToDashboard, taken->data);
    PostEvent(vr::VREvent_Quit);
    EXPECT_EQ(menuShell.Wait(), 0);
    EXPECT_EQ(Submissions().size(), unSubmitted + 1);
}

/// Reads a console's lines until one holds the text; how many lines held the other text by then.
std::optional<size_t> CountLinesUntil(CWebSocketClient& console, std::string_view svCounted,
                                      std::string_view svLast) {
    const os::CDeadline deadline(k_patience);
    size_t unCount = 0;
    while (const auto frame = console.Receive(deadline)) {
        Json::Value line;
        if (Json_ParseString(frame->sData, line, nullptr) != JsonResult_Ok)
            continue;
        const std::string sMessage = JsonGetString(line, "sMessage");
        unCount += sMessage.find(svCounted) != std::string::npos ? 1 : 0;
        if (sMessage.find(svLast) != std::string::npos)
            return unCount;
    }
    return std::nullopt;
}

TEST_F(Dashboard, EachConsoleGetsTheBufferedLinesOnceAndEveryLiveLine) {
    const auto Connect = [&] {
        return CWebSocketClient::Connect({.unPort = WebPort(), .sPath = "/console"});
    };
    // One console opens before the dashboard starts, which therefore never hears of it.
    std::unique_ptr<CWebSocketClient> unheard = Connect();
    CChildProcess menuShell = StartRunningMenuShell();
    std::unique_ptr<CWebSocketClient> first = Connect();
    std::unique_ptr<CWebSocketClient> second = Connect();
    ASSERT_TRUE(unheard && first && second);
    // Each that it heard open first gets what the log holds from before it opened, under its own
    // id, so once,
    constexpr char k_pchStartLine[] = "DU rododevoz";
    for (CWebSocketClient* pConsole : {first.get(), second.get()})
        EXPECT_EQ(CountLinesUntil(*pConsole, k_pchStartLine, k_pchStartLine), 1u);
    // then each new line, once, under no id: every console gets it, the unheard one too.
    CXClient client;
    client.AddMonitor("right");
    constexpr char k_pchLiveLine[] = "WM_DEVICECHANGE message recieved.";
    constexpr char k_pchLastLine[] = "Sending device changed event.";
    for (CWebSocketClient* pConsole : {first.get(), second.get(), unheard.get()})
        EXPECT_EQ(CountLinesUntil(*pConsole, k_pchLiveLine, k_pchLastLine), 1u);
}

} // namespace
