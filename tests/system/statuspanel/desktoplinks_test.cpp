// The status app's links and boxes across real processes: the program runs on a desktop with a
// window manager, a compositing manager and a tray host; links come as second starts, as another
// program sends them; the boxes they raise are found on the desktop, kept as pictures in
// build/screenshots and answered with the keyboard and the mouse; what follows is read from the
// files, the logs, the respawner stand-in and the processes.

#include "desktopstatuspanel.h"

#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <csignal>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace support;

class StatusPanelLinks : public StatusPanelOnADesktop {
protected:
    /// Follows the link, answers its box with Escape and follows the link again: the box that
    /// asks again, which shows only once the first answer has been acted on; 0 where a link or a
    /// box failed.
    uintptr_t EscapeAndFollowAgain(const std::string& sLink, std::string_view svTitle,
                                   const std::string& sEscapedName,
                                   const std::string& sAgainName) const {
        if (!SendLink(sLink))
            return 0;
        const uintptr_t unEscaped = WaitForBox(svTitle, sEscapedName);
        if (unEscaped == 0)
            return 0;
        PressEscape(unEscaped);
        return SendLink(sLink) ? WaitForBox(svTitle, sAgainName) : 0;
    }
};

constexpr int k_nSystemReset = 155;
constexpr int32_t k_nSimulatedEdidVendor = 0xAD32;

/// What the system's settings file holds now.
Json::Value ReadSettings(const CPrivateFolders& folders) {
    Json::Value settings;
    Json_ReadFile(folders.ConfigPath("lumetra.vrsettings"), settings);
    return settings;
}

/// The respawner's line for a restart that this status app process asked for.
std::string RestartLine(uint32_t unStatusPanel) {
    return "start Restarting Lumetra... 1000 " + std::to_string(unStatusPanel) + " " +
           fs::current_path().string() + " " + RuntimePath("bin/linux64/launchgate") +
           " -startupreason lumetra_restart";
}

/// How many haptic pulses of that length the driver gave the device since it was last asked.
size_t TakePulses(CServerConnection& server, vr::TrackedDeviceIndex_t unDevice,
                  std::string_view svDuration) {
    const std::string sPulses = server.DebugRequest(unDevice, "haptics").value_or("");
    size_t unCount = 0;
    for (size_t unAt = sPulses.find(svDuration); unAt != std::string::npos;
         unAt = sPulses.find(svDuration, unAt + 1))
        ++unCount;
    return unCount;
}

TEST_F(StatusPanelLinks, OutsideLinksAskBeforeAResetUpdateNoFirmwareAndShowUnknownCommands) {
    StartStatusPanel();
    const std::string sSettings = m_folders.ConfigPath("lumetra.vrsettings");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sSettings); }));

    // Without "/ui" the link would wipe the setup unasked from inside; from outside it asks.
    ASSERT_TRUE(SendLink("statuspanel://resetsetup"));
    const uintptr_t unAsk = WaitForBox("Information", "statuspanel_outside_reset_asks");
    ASSERT_NE(unAsk, 0u);
    PressEscape(unAsk);
    EXPECT_TRUE(fs::exists(sSettings));
    EXPECT_FALSE(fs::exists(sSettings + ".1"));

    ASSERT_TRUE(SendLink("statuspanel://firmwareupdate?index=2"));
    // No application has that key here: the server is asked for it as it was written, and a box
    // tells so.
    ASSERT_TRUE(SendLink("statuspanel://runapp/Tandril.Tool.X"));
    EXPECT_TRUE(WaitForLog("[System] Launching Tandril.Tool.X failed because "
                           "VRApplicationError_UnknownApplication"));
    const uintptr_t unNotStarted = WaitForBox("Information", "statuspanel_runapp_not_started");
    ASSERT_NE(unNotStarted, 0u);
    ClickDefaultButton(unNotStarted);
    EXPECT_EQ(CountInLog("Open URL statuspanel://firmwareupdate"), 0u);
    EXPECT_EQ(CountInLog("firmware wizard"), 0u);

    ASSERT_TRUE(SendLink("statuspanel://nosuchcommand/at/all"));
    const uintptr_t unUnknown = WaitForBox("Unknown Command", "statuspanel_unknown_command");
    ASSERT_NE(unUnknown, 0u);
    EXPECT_EQ(CountInLog("Unknown URL called"), 1u);
    ClickDefaultButton(unUnknown);
    EXPECT_TRUE(m_statusPanel->Wait(std::chrono::milliseconds(0)) == std::nullopt)
        << "the status app ended with its box";
}

TEST_F(StatusPanelLinks, ALinkRunsWhileTheBoxOfAnEarlierOneWaitsForTheUser) {
    StartStatusPanel();
    ASSERT_TRUE(SendLink("statuspanel://nosuchcommand"));
    const uintptr_t unUnknown = WaitForBox("Unknown Command", "statuspanel_box_waits");
    ASSERT_NE(unUnknown, 0u);
    // The next start hands its link on at once, and the link runs with the box still open.
    ASSERT_TRUE(SendLink("statuspanel://nosuchcommand/second"));
    EXPECT_TRUE(WaitFor([&] { return FindWindowsByTitle("Unknown Command").size() == 2; }))
        << "the second link's box did not open beside the first";
    ASSERT_TRUE(SendLink("statuspanel://quit"));
    EXPECT_EQ(m_statusPanel->Wait(), 0) << "the quit did not run while the boxes waited";
}

TEST_F(StatusPanelLinks, IdentifyingAControllerTwiceAtOncePulsesIt51TimesForHalfAMillisecondEach) {
    StartStatusPanel();
    CServerConnection server;
    constexpr vr::TrackedDeviceIndex_t k_unController = 1;
    ASSERT_EQ(TakePulses(server, k_unController, "duration="), 0u);

    // Both links wait in the segment while the instance is stopped, so that it takes them in one
    // poll: the second comes while the first one's pulses run.
    ASSERT_EQ(kill(static_cast<pid_t>(m_statusPanel->Id()), SIGSTOP), 0);
    const testing::AssertionResult first = SendLink("statuspanel://identifycontroller?index=1");
    const testing::AssertionResult second = SendLink("statuspanel://identifycontroller?index=1");
    ASSERT_EQ(kill(static_cast<pid_t>(m_statusPanel->Id()), SIGCONT), 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    size_t unPulses = 0;
    EXPECT_TRUE(WaitFor([&] {
        unPulses += TakePulses(server, k_unController, "duration=0.0005 ");
        return unPulses >= 51;
    })) << unPulses
        << " pulses";
    // A later link runs after the pulses' timer has had many turns: none came on.
    ASSERT_TRUE(SendLink("statuspanel://nosuchcommand"));
    const uintptr_t unUnknown = WaitForBox("Unknown Command", "statuspanel_after_identify");
    ASSERT_NE(unUnknown, 0u);
    EXPECT_EQ(unPulses + TakePulses(server, k_unController, "duration="), 51u);
    EXPECT_EQ(TakePulses(server, 0, "duration="), 0u) << "the headset was pulsed";
}

TEST_F(StatusPanelLinks, DirectModeChangesNothingOnEscapeAndOnYesRemembersTheHeadsetAndRestarts) {
    StartStatusPanel();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);

    const uintptr_t unConfirmed =
        EscapeAndFollowAgain("statuspanel://directmode/enable", "Direct Mode",
                             "statuspanel_direct_mode_asks", "statuspanel_direct_mode_asks_again");
    ASSERT_NE(unConfirmed, 0u);
    EXPECT_FALSE(ReadSettings(m_folders).isMember("direct_mode")) << "Escape wrote direct mode";
    EXPECT_EQ(ReadFile(m_folders.LogPath("respawner.txt")).find("start "), std::string::npos)
        << "Escape restarted the system";

    ClickFirstButton(unConfirmed);
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", RestartLine(m_statusPanel->Id())));
    const Json::Value directMode = ReadSettings(m_folders)["direct_mode"];
    EXPECT_TRUE(JsonGetBool(directMode, "enable"));
    EXPECT_EQ(JsonGetInt32(directMode, "count"), 1);
    EXPECT_EQ(JsonGetInt32(directMode, "edidVid0"), k_nSimulatedEdidVendor);
    EXPECT_TRUE(directMode.isMember("edidPid0"));
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<uint32_t> unNew = FindServer();
        return unNew && *unNew != *unServer;
    })) << "no new server came up";
}

/// The names of the compositor's trace files in the log folder.
std::vector<std::string> TraceFiles(const CPrivateFolders& folders) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folders.LogPath(), error)) {
        if (entry.path().extension() == ".trace")
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// A debug command goes to the compositor's own mailbox, where it runs: with profiling on, a
// capture hands over the compositor's trace file and goes on in a new one.
TEST_F(StatusPanelLinks, ADebugCommandLinkRunsInTheCompositor) {
    WriteFile(m_folders.ConfigPath("lumetra.vrsettings"),
              R"({"perfcheck": {"GPUProfiling": true}})");
    StartStatusPanel();
    ASSERT_TRUE(WaitFor([&] { return TraceFiles(m_folders).size() == 1; }))
        << "the compositor does not profile";
    const std::string sFirst = TraceFiles(m_folders).front();

    ASSERT_TRUE(SendLink("statuspanel://debugcommands/gpu_profiler_capture?frames=3&x"));
    EXPECT_TRUE(WaitFor([&] { return TraceFiles(m_folders).size() == 2; }))
        << "no capture began a second trace file after " << sFirst;
}

/// A system whose headset runs at the rate that the test sets, of the simulated {90, 120} Hz.
class StatusPanelAtARate : public StatusPanelOnADesktop {
protected:
    void StartAt(int nHertz, const char* pchSettings) {
        WriteFile(m_folders.ConfigPath("lumetra.vrsettings"),
                  R"({"driver_null": {"displayFrequency": )" + std::to_string(nHertz) + "}, " +
                      pchSettings + "}");
        StartStatusPanel();
    }
};

TEST_F(StatusPanelAtARate, TheRefreshRateSwitchGoesOneStepUpAndKeepsThePixelRate) {
    StartAt(90, R"("lumetra": {"supersampleManualOverride": true, "supersampleScale": 1.0})");
    ASSERT_TRUE(SendLink("statuspanel://refreshrate/switch"));
    ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", RestartLine(m_statusPanel->Id())));
    const Json::Value lumetra = ReadSettings(m_folders)["lumetra"];
    EXPECT_FLOAT_EQ(JsonGetFloat(lumetra, "preferredRefreshRate"), 120.0f);
    EXPECT_FLOAT_EQ(JsonGetFloat(lumetra, "supersampleScale"), 0.76f);
    EXPECT_TRUE(WaitForLog("Switching headset refresh rate from 90 to 120."));
}

TEST_F(StatusPanelAtARate, AtTheHighestRateTheSwitchRestartsNothing) {
    StartAt(120, R"("lumetra": {"preferredRefreshRate": 120.0})");
    ASSERT_TRUE(SendLink("statuspanel://refreshrate/switch"));
    EXPECT_TRUE(WaitForLog("Already at maximum refresh rate"));
    EXPECT_EQ(CountInLog("Switching headset refresh rate"), 0u);
    EXPECT_EQ(ReadFile(m_folders.LogPath("respawner.txt")).find("start "), std::string::npos);
    EXPECT_FLOAT_EQ(JsonGetFloat(ReadSettings(m_folders)["lumetra"], "preferredRefreshRate"),
                    120.0f);
}

TEST_F(StatusPanelLinks, ResettingTheSetupMovesItAsideOnlyOnYesAndEachTimeBesideTheLast) {
    const std::string sSettings = m_folders.ConfigPath("lumetra.vrsettings");
    const std::string sPlayArea = m_folders.ConfigPath("chaperone_info.vrchap");
    // The restarted system's status app is started by the server, as on a user's desktop.
    m_folders.UseStatusPanel();
    StartStatusPanel();
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sSettings); }));
    WriteFile(sPlayArea, "{}");

    const uintptr_t unConfirmed =
        EscapeAndFollowAgain("statuspanel://resetsetup/ui", "Information",
                             "statuspanel_reset_setup_asks", "statuspanel_reset_setup_asks_again");
    ASSERT_NE(unConfirmed, 0u);
    EXPECT_FALSE(fs::exists(sSettings + ".1")) << "Escape reset the setup";
    ClickFirstButton(unConfirmed);
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", RestartLine(m_statusPanel->Id())));
    EXPECT_TRUE(fs::exists(sSettings + ".1"));
    EXPECT_TRUE(fs::exists(sPlayArea + ".1"));

    // The restarted system writes its setup afresh; the next reset moves it beside the first.
    ASSERT_TRUE(WaitFor([&] { return CountInLog("Second starts reach this instance") == 2; }));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sSettings); }));
    WriteFile(sPlayArea, "{}");
    ASSERT_TRUE(SendLink("statuspanel://resetsetup/ui"));
    const uintptr_t unSecond = WaitForBox("Information", "statuspanel_reset_setup_second_time");
    ASSERT_NE(unSecond, 0u);
    ClickFirstButton(unSecond);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(sSettings + ".2"); }));
    EXPECT_TRUE(fs::exists(sSettings + ".1"));
    EXPECT_TRUE(fs::exists(sPlayArea + ".2"));
}

TEST_F(StatusPanelLinks, AConfirmedCompleteResetEndsTheProgramWith155) {
    const std::string sSettings = m_folders.ConfigPath("lumetra.vrsettings");
    WriteFile(sSettings, "{}");
    CChildProcess escaped = Start({"-resetsystem"});
    const uintptr_t unEscaped = WaitForBox("Information", "statuspanel_reset_system_asks");
    ASSERT_NE(unEscaped, 0u);
    PressEscape(unEscaped);
    // Declined, the program goes on to start the system.
    EXPECT_TRUE(WaitForLog("[System] Second starts reach this instance"));
    EXPECT_TRUE(fs::exists(sSettings));
    EXPECT_FALSE(fs::exists(sSettings + ".1"));
    escaped.Signal(os::ESignal::Terminate);
    EXPECT_EQ(escaped.Wait(), 0);

    ASSERT_TRUE(WaitFor([&] { return fs::exists(sSettings); }));
    CChildProcess confirmed = Start({"-resetsystem"});
    const uintptr_t unConfirmed = WaitForBox("Information", "statuspanel_reset_system_confirmed");
    ASSERT_NE(unConfirmed, 0u);
    ClickFirstButton(unConfirmed);
    EXPECT_EQ(confirmed.Wait(), k_nSystemReset);
    EXPECT_TRUE(fs::exists(sSettings + ".1"));
    EXPECT_FALSE(fs::exists(sSettings));
    EXPECT_EQ(CountInLog("Second starts reach this instance"), 1u) << "the reset went on to start";
}

} // namespace
