#include "systempage.h"

#include "os/urlscheme.h"
#include "support/privatebus.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/internal/systembehaviorflags.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcore/pathregistry.h"
#include "vrcore/version.h"

#include <gmock/gmock.h>

#include <sstream>

#include <unistd.h>

using namespace support;
using namespace vr;

namespace {

class MachinePage : public SystemPage {
protected:
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the developer's
    // shell would hide the one under test. With both unset, pt_BR.UTF-8 is what counts, and the
    // page is expected to report it as "pt-BR", without the encoding.
    void SetUp() override {
        SetVariable("LC_ALL", std::nullopt);
        SetVariable("LC_MESSAGES", std::nullopt);
        SetVariable("LANG", "pt_BR.UTF-8");
        StartAndOpenPage();
    }
};

TEST_F(MachinePage, ThePageLearnsOfTheMachineAndTheRuntime) {
    // The array starts as zeros and gethostname is given one byte less than its size, so the name
    // is terminated even if it had to be cut.
    std::array<char, 256> host{};
    ASSERT_EQ(gethostname(host.data(), host.size() - 1), 0);
    const struct {
        std::string sScript;
        // JSON text, so a string carries its own quotes: the host name is compared with the quotes
        // around it, while undefined, null and numbers stand bare.
        std::string sExpected;
    } cases[] = {
        {"return ZAZAVO.GetHostInfo(0)", "\"" + std::string(host.data()) + "\""},
        {"return ZAZAVO.GetHostInfo(1)", "undefined"},
        {"return ZAZAVO.GetSystemLocale()", "\"pt-BR\""},
        {"return [ZAZAVO.BSupportsMultitaskingView(), ZAZAVO.VRUtil.BSupportsCEFCanvas()]",
         "[true,true]"},
        {"return ZAZAVO.LumetraVersion()", "\"" + GetRuntimeVersionString() + "\""},
        {"const first = ZAZAVO.NextSGID(); return ZAZAVO.NextSGID() - first", "1"},
        {"return typeof ZAZAVO.GetLaunchgateReason()", "\"number\""},
        {"return [2, 3].includes(ZAZAVO.GetRecommendedOverlayRenderQuality())", "true"},
        // The store client has not exchanged its capabilities.
        {"return ZAZAVO.AppCoreInternal.GetMutualQuarnCapabilities()", "null"},
        {"return Object.keys(ZAZAVO.AppCoreInternal.GetGraphicsHardwareVendorInfo())",
         R"(["eVendor","sVersion","bSupportsDirectMode","sDirectModeRequiredVersion",)"
         R"("bSupportsMotionSmoothing","sMotionSmoothingRequiredVersion",)"
         R"("bSupportsRuntimeFramerateChange","sSupportsRuntimeFramerateChangeRequiredVersion"])"},
    };
    // Each script is printed on failure, since the cases share this one line.
    for (const auto& [sScript, sExpected] : cases)
        EXPECT_EQ(Run(sScript), sExpected) << sScript;
}

TEST_F(MachinePage, WakingBaseStationsAndBehaviourFlagsAreTheRuntimes) {
    // The state is null, not false, while no base station is being woken; the last check expects
    // null again after the path is set to false.
    const char* pchWaking = "return ZAZAVO.MonitorController.GetWakingBaseStationsState()";
    EXPECT_EQ(Run(pchWaking), "null");
    const CPathAccessor paths(VRPaths());
    ASSERT_EQ(paths.Notifying().Set(k_ulRootPathContainer, "/system/wakingbasestations", true),
              TrackedProp_Success);
    // The path is written from the test's process and read in the page's, so the script is
    // repeated until the new value arrives.
    EXPECT_EQ(RunUntil(pchWaking, "true"), "true");
    ASSERT_EQ(paths.Notifying().Set(k_ulRootPathContainer, "/system/wakingbasestations", false),
              TrackedProp_Success);
    EXPECT_EQ(RunUntil(pchWaking, "null"), "null");

    // The flag is read back over the test's own connection, which shows that the page's call
    // reached the runtime and did not just change something inside the page.
    auto* pSystemInternal = static_cast<ISceneMixerSystemInternal*>(
        VR_GetGenericInterface(ISceneMixerSystemInternal_Version, nullptr));
    ASSERT_NE(pSystemInternal, nullptr);
    // The script is plain text, so the enumerator goes into it as its number.
    const std::string sFlag = std::to_string(SystemBehaviorFlag_DashboardTutorial);
    Run("ZAZAVO.SetSystemBehaviorFlag(" + sFlag + ", true); return 0");
    EXPECT_TRUE(WaitFor([&] {
        return pSystemInternal->HasSystemBehaviorFlag(SystemBehaviorFlag_DashboardTutorial);
    }));
    // Clearing is tested after setting, so that a call that ignores its second argument would fail
    // here.
    Run("ZAZAVO.SetSystemBehaviorFlag(" + sFlag + ", false); return 0");
    EXPECT_TRUE(WaitFor([&] {
        return !pSystemInternal->HasSystemBehaviorFlag(SystemBehaviorFlag_DashboardTutorial);
    }));
}

/// With the status app running, and its URL scheme handed to a program that writes down the
/// links it is given.
class StatusPanelPage : public SystemPage {
protected:
    // The order matters: the link handler must be registered and the status app running before the
    // page opens and is asked whether it sees the app. A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        InstallRecordingProgram("statuspanelurl");
        ASSERT_TRUE(
            os::RegisterUrlScheme("statuspanel", "Status panel", TempPath("bin/statuspanelurl")));
        // The registration counts as done once the handler's entry stands in the user's
        // mimeapps.list; a link opened earlier might find no program to go to.
        ASSERT_TRUE(WaitFor([&] {
            return ReadFile(HomePath(".config/mimeapps.list"))
                       .find("x-scheme-handler/statuspanel=") != std::string::npos;
        }));
        // The status app as the process list shows it: a program of that name in this system.
        std::filesystem::copy_file("/bin/sleep", TempPath("bin/statuspanel"));
        // The argument is sleep's own, in seconds, and keeps the process alive well past the end
        // of a test.
        m_statusPanel.emplace(StartProgram({TempPath("bin/statuspanel"), "1000"}));
        StartAndOpenPage();
        // Checked here so that an undetected status app stops the set-up, and does not show up
        // later as links that never came.
        ASSERT_EQ(Run("return ZAZAVO.StatusPanel.HasStatusPanel()"), "true");
    }

    /// The links that the status app was given, in order.
    std::vector<std::string> OpenedLinks() const {
        std::vector<std::string> links;
        // A proper call has two entries, the program's path and one link. Any other count becomes
        // "?", which still counts towards the number waited for but matches no expected link.
        for (const auto& call : RecordedCalls("statuspanelurl"))
            links.push_back(call.size() == 2 ? call[1] : "?");
        return links;
    }

    // A member and not a local of SetUp, so that the handle lasts through the test body.
    std::optional<CChildProcess> m_statusPanel;
};

TEST_F(StatusPanelPage, EachCommandGivesTheStatusAppItsLink) {
    const struct {
        const char* pchScript;
        const char* pchLink;
    } cases[] = {
        {"ShowBluetoothSettings()", "statuspanel://open/settings/bluetooth"},
        {"ShowBasestationSettings()", "statuspanel://open/settings/basestation"},
        {"SaveTimingFramesToDisk()", "statuspanel://timing/saveframestodisk"},
        {"RefreshStatusNow()", "statuspanel://timing/refreshstatus"},
        {"RemoveAllRelevantUSBDevices()", "statuspanel://RemoveAllRelevantUSBDevices"},
        {"DisableEnhancedPowerManagement()", "statuspanel://disableenhancedpowermanagement"},
        {"RebootHMD()", "statuspanel://reboothmd"},
        {"ResetDismissableWarnings()", "statuspanel://resetdismissedwarnings"},
        {"SetLog()", "statuspanel://setlog"},
        {"SetConfig()", "statuspanel://setconfig"},
        {"SetDirectModeEnabled(true, true)", "statuspanel://directmode/enable"},
        {"SetDirectModeEnabled(true, false)", "statuspanel://directmode/enable-noui"},
        {"SetDirectModeEnabled(false, true)", "statuspanel://directmode/disable"},
        {"SetDirectModeEnabled(false, false)", "statuspanel://directmode/disable-noui"},
        // No OpenXR runtime is active.
        {"SetThisOpenXRRuntimeToCurrent()", "statuspanel://openxr/makedefault"},
    };
    std::vector<std::string> expected;
    for (const auto& [pchScript, pchLink] : cases) {
        // One at a time, since the desktop opens links in no particular order.
        EXPECT_EQ(Run(std::string("return ZAZAVO.StatusPanel.") + pchScript), "undefined");
        // Added before the wait, which goes by the total: the third command waits until three
        // links are recorded. Using >= lets an unexpected extra link end the wait and then fail
        // the comparison of the whole list.
        expected.push_back(pchLink);
        EXPECT_TRUE(WaitFor([&] { return OpenedLinks().size() >= expected.size(); })) << pchScript;
    }
    EXPECT_EQ(OpenedLinks(), expected);

    // Once this runtime is the active one, there is nothing to make the default.
    const std::string sActive = HomePath(".config/openxr/1/active_runtime.json");
    // create_symlink does not make missing directories, so the parent has to exist first.
    std::filesystem::create_directories(std::filesystem::path(sActive).parent_path());
    std::filesystem::create_symlink(RuntimePath("quarnxr_linux64.json"), sActive);
    // A link that must not come cannot be waited for, so SetLog follows as a marker. The 15 links
    // from the table should become 16, with setlog as the last; a makedefault link in its place
    // fails the comparison.
    Run("ZAZAVO.StatusPanel.SetThisOpenXRRuntimeToCurrent(); ZAZAVO.StatusPanel.SetLog(); "
        "return 0");
    expected.push_back("statuspanel://setlog");
    EXPECT_TRUE(WaitFor([&] { return OpenedLinks().size() >= expected.size(); }));
    EXPECT_EQ(OpenedLinks(), expected);
}

TEST_F(StatusPanelPage, TheRuntimeRestartsAndQuitsThroughTheStatusApp) {
    const char* links[] = {"statuspanel://restartself", "statuspanel://restartsystem",
                           "statuspanel://quit"};
    // The argument picks the link: true gives restartself and false gives restartsystem. Each wait
    // lets one link arrive before the next command is sent, which keeps the recorded order fixed.
    Run("ZAZAVO.RestartLumetra(true); return 0");
    ASSERT_TRUE(WaitFor([&] { return OpenedLinks().size() == 1; }));
    Run("ZAZAVO.RestartLumetra(false); return 0");
    ASSERT_TRUE(WaitFor([&] { return OpenedLinks().size() == 2; }));
    Run("ZAZAVO.QuitLumetra(); return 0");
    ASSERT_TRUE(WaitFor([&] { return OpenedLinks().size() == 3; }));
    EXPECT_THAT(OpenedLinks(), testing::ElementsAreArray(links));
    // With a status app present the runtime leaves quitting to it, so the log must not hold the
    // words that the test without a status app waits for.
    EXPECT_EQ(ReadFile(LogPath("trackhub.txt")).find("has initiated a quit all"),
              std::string::npos);
}

// Starts no status app, so the same restart and quit calls have to be carried out by the runtime.
class MachinePageWithoutStatusPanel : public SystemPage {
protected:
    void SetUp() override { StartAndOpenPage(); }
};

TEST_F(MachinePageWithoutStatusPanel, TheRuntimeRestartsAndQuitsByItself) {
    ASSERT_EQ(Run("return ZAZAVO.StatusPanel.HasStatusPanel()"), "false");
    Run("ZAZAVO.RestartLumetra(true); return 0");
    EXPECT_TRUE(WaitForServerLog("has initiated a quit all in preparation for a restart"));
    Run("ZAZAVO.QuitLumetra(); return 0");
    // The line break is part of the search: the restart above logged "quit all in preparation for
    // a restart", which would match the shorter text without it.
    EXPECT_TRUE(WaitForServerLog("has initiated a quit all\n"));
}

// The page's call never returns: its web process ends as after any crash.
TEST_F(MachinePageWithoutStatusPanel, CrashRendererEndsThePagesProcess) {
    EXPECT_THAT(Run("ZAZAVO.CrashRenderer(); return 'survived'"),
                testing::StartsWith("script failed: "));
    // The log line tells the requested crash from a failure of the script or the process for some
    // other reason.
    EXPECT_TRUE(
        WaitForLog("webshell_bridgetest.txt", "Crashing the web process, as its page asked"));
}

TEST_F(MachinePageWithoutStatusPanel, TheBindingPagesAreShownAndTold) {
    CVRMailboxBase bindingUI;
    // The context is set before the mailbox registers and cleared after it unregisters, so that it
    // is there for as long as the mailbox is in use.
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    // The test takes the name "bindingui" itself and so receives what the page sends to the
    // binding pages.
    ASSERT_EQ(bindingUI.Register("bindingui"), VRMailboxError_None);
    // The first two calls send mailbox messages. ShowTrackerUI(true) instead makes the page ask
    // for a desktop browser, which is checked separately below.
    Run("ZAZAVO.ShowBindingUIAppSelect(); ZAZAVO.ShowTrackerUI(false); ZAZAVO.ShowTrackerUI(true);"
        " return 0");
    std::vector<std::string> types;
    // The list lives outside the lambda because reading a message takes it from the mailbox: if
    // one message is there at the first poll and the other at the second, both are still counted.
    EXPECT_TRUE(WaitFor([&] {
        Json::Value message;
        while (bindingUI.GetNextMessage(message) == VRMailboxError_None)
            types.push_back(message["type"].asString());
        return types.size() >= 2;
    }));
    EXPECT_THAT(types, testing::ElementsAre("show_app_select", "show_tracker_ui"));
    EXPECT_TRUE(WaitWhileRunning([&] { return !MessagesFromPage().empty(); }));
    EXPECT_THAT(MessagesFromPage(),
                testing::ElementsAre("open_desktop_browser ('managetrackers_desktop',)"));
    bindingUI.Unregister();
    ClearInterfaceContext();
}

/// How the login manager answers whether this user may power the machine off, and what it then
/// carries out of the two requests.
struct PowerCase_t {
    const char* pchAllowed;
    std::vector<std::string> carriedOut;
};

/// On a system bus of the test's own, whose login manager is the stand-in.
class PoweredPage : public SystemPage, public testing::WithParamInterface<PowerCase_t> {
protected:
    // The bus comes first, then the login manager, then the page. Waiting for "ready" keeps the
    // page from calling a login manager that is still starting.
    void SetUp() override {
        ASSERT_TRUE(StartPrivateBus(*this, "DBUS_SYSTEM_BUS_ADDRESS", m_bus));
        m_loginManager.emplace(
            StartProgram({BuildPath("testbin/logind"), "--record", TempPath("power.txt"), "--allow",
                          GetParam().pchAllowed}));
        ASSERT_TRUE(m_loginManager->WaitForLine("ready"));
        StartAndOpenPage();
    }

    // Declared before the login manager, so it is destroyed after it: members go in reverse order.
    std::optional<CChildProcess> m_bus;
    std::optional<CChildProcess> m_loginManager;
};

TEST_P(PoweredPage, TheMachinePowersOffAndRestartsWhereTheLoginManagerAllows) {
    // The answer "0" shows that the script reached its end, so a refusal does not throw into the
    // page.
    EXPECT_EQ(Run("ZAZAVO.SystemShutdownMachine(); ZAZAVO.SystemRestartMachine(); return 0"), "0");
    // Read without polling: the test counts on both requests being recorded by the time Run
    // returns.
    const std::string sRecord = ReadFile(TempPath("power.txt"));
    std::vector<std::string> carriedOut;
    std::istringstream lines(sRecord);
    for (std::string sLine; std::getline(lines, sLine);)
        carriedOut.push_back(sLine);
    EXPECT_EQ(carriedOut, GetParam().carriedOut);
    // An empty record alone could also mean that nothing was asked. The log line shows that the
    // login manager was consulted and said no.
    if (GetParam().carriedOut.empty()) {
        EXPECT_TRUE(
            WaitForLog("webshell_bridgetest.txt",
                       "The login manager does not let this user restart the machine (no)"));
    }
}

// "yes" leads to requests without interaction, "challenge" to interactive ones, in which the user
// can be asked to authenticate, and "no" to none.
INSTANTIATE_TEST_SUITE_P(
    LoginManagers, PoweredPage,
    testing::Values(PowerCase_t{"yes", {"PowerOff interactive=false", "Reboot interactive=false"}},
                    PowerCase_t{"challenge",
                                {"PowerOff interactive=true", "Reboot interactive=true"}},
                    PowerCase_t{"no", {}}),
    [](const testing::TestParamInfo<PowerCase_t>& info) {
        // Names each instance after its answer, so that a failure ends in "/challenge" and not in
        // an index.
        return std::string(info.param.pchAllowed);
    });

} // namespace
