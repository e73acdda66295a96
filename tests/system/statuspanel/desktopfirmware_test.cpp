// The firmware update of a controller and the headset reboot as a user asks for them: the status
// app on a desktop, on a system of the test's own, with devices on the simulated USB and the
// update tools' stand-ins, which change those devices. The status app runs from a runtime folder
// of the test's own, which holds the tools in its "tools" folder, as an installed runtime does.
// Menus and buttons are used with the mouse and the keyboard, the windows are looked at on the
// desktop, and the restart is read from the respawner stand-in.

#include "desktopicon.h"
#include "desktopstatuspanel.h"

#include "os/timerclock.h"
#include "simdevices/simdevice.h"
#include "support/usbcontroller.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <X11/keysym.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace support;

constexpr const char* k_pchController = "NULL-RIGHT";
constexpr const char* k_pchHeadsetLoader = "2050";
constexpr const char* k_pchTrackingLoader = "2051";

class StatusPanelWithTools : public StatusPanelOnADesktop {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        const std::string sRoot = m_folders.TempPath("root");
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", sRoot);
        m_folders.SetVariable("LUMETRA_HEADSETTOOLS_LOG", m_sToolLog);
        m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_LOG", m_sUpdateToolLog);
        m_folders.SetVariable("LUMETRA_HEADSETTOOLS_REBOOT_SECONDS", "2");
        // The partner's headset, as the kernel lists it on USB, picks the headset tool.
        const fs::path usbDevice = sRoot + "/sys/bus/usb/devices/1-1";
        fs::create_directories(usbDevice);
        std::ofstream(usbDevice / "idVendor") << "0bb4\n";
        std::ofstream(usbDevice / "idProduct") << "2c87\n";
        std::ofstream(usbDevice / "product") << "Headset\n";
        ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HEADSET", .usProductId = 0x2000}));
        UseRuntimeWithTools();
    }

    /// The runs of a tool so far, each its arguments joined by blanks.
    static std::vector<std::string> ToolRuns(const std::string& sLog) {
        std::vector<std::string> runs;
        std::ifstream log(sLog);
        for (std::string sLine; std::getline(log, sLine);)
            runs.push_back(sLine);
        return runs;
    }

    std::vector<std::string> ToolRuns() const { return ToolRuns(m_sToolLog); }

    /// A right controller with old firmware on the simulated USB, and the status app on a system
    /// that sees it.
    void StartWithAnOldController() {
        Json::Value settings;
        settings["driver_null"]["controllerFirmwareVersion"] = 1500;
        WriteSettings(settings);
        ASSERT_NO_FATAL_FAILURE(support::PlugInControllerOverUsb(
            m_controllerUsb, BuildPath("testbin/headsetradio"), k_pchController));
        StartStatusPanel();
    }

    /// Picks Update from the controller's menu, the first entry below its separator, and answers
    /// the wizard's question; the wizard's window once the system is paused for the update.
    uintptr_t StartControllerUpdateFromItsMenu() {
        const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
        EXPECT_TRUE(rightAt) << "the right controller's button did not show";
        if (!rightAt)
            return 0;
        const std::optional<Picture_t> menu = OpenDeviceMenu(*m_desktop, *rightAt);
        EXPECT_TRUE(menu) << "the controller's menu did not open";
        if (!menu)
            return 0;
        SavePicture(*menu, "firmware_controller_menu");
        m_desktop->TypeKey(XK_Down);
        m_desktop->TypeKey(XK_Return);
        return AnswerYesToThePause("firmware_controller_question");
    }

    /// The wizard asks to stop the system; Yes pauses it for the update, from the state that it
    /// was in. The wizard's window once the system went through the pause, saved as it asked in
    /// NAME; 0 when it did not.
    uintptr_t AnswerYesToThePause(const std::string& sName,
                                  const std::string& sFrom = "LumetraSystemState_Ready") {
        const auto [unWizard, question] = WaitForWindow("Firmware Update");
        if (unWizard == 0)
            return 0;
        SavePicture(question, sName);
        const auto buttons = WaitForButtons(unWizard, 2);
        if (buttons.size() != 2)
            return 0;
        m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
        for (const std::string& sChange :
             {"'" + sFrom + "' to 'LumetraSystemState_PauseRequested'",
              std::string("'LumetraSystemState_PauseRequested' to 'LumetraSystemState_Paused'"),
              std::string("'LumetraSystemState_Paused' to "
                          "'LumetraSystemState_Paused_FirmwareUpdate'")}) {
            EXPECT_TRUE(WaitFor([&] {
                os::AdvanceTimerClock(std::chrono::seconds(1));
                return CountInLog(sChange) == 1;
            })) << sChange;
        }
        return unWizard;
    }

    /// A device in its loader on the simulated USB, at that address: the system's own vendor id
    /// and the loader's product id of the device's kind.
    void ConnectLoader(const std::string& sAddress, const char* pchLoaderProductId) const {
        const fs::path device = m_folders.TempPath("root") + "/sys/bus/usb/devices/" + sAddress;
        fs::create_directories(device);
        std::ofstream(device / "idVendor") << "3a11\n";
        std::ofstream(device / "idProduct") << pchLoaderProductId << "\n";
    }

    /// Done or Cancel restarted the paused system: the status app asked the respawner and ended,
    /// and another server than that one came up.
    void ExpectTheSystemRestarts(uint32_t unServer) {
        ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", "start Restarting Lumetra... 1000 " +
                                                              std::to_string(m_statusPanel->Id())));
        EXPECT_EQ(m_statusPanel->Wait(), 0);
        EXPECT_TRUE(WaitFor([&] {
            const std::optional<uint32_t> unNew = FindServer();
            return unNew && *unNew != unServer;
        })) << "no new server came up";
    }

    /// The test's runtime gets a drivers folder of its own, links to the build's files but for
    /// that firmware file, which holds the text of another one.
    void ReplaceFirmwareFile(const std::string& sName, const std::string& sTextOf) const {
        const fs::path drivers = m_folders.TempPath("runtime/drivers");
        fs::remove(drivers);
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(RuntimePath("drivers"))) {
            const fs::path copy = drivers / fs::relative(entry.path(), RuntimePath("drivers"));
            if (entry.is_directory())
                fs::create_directories(copy);
            else
                fs::create_symlink(entry.path(), copy);
        }
        const std::string sText = ReadFile(FirmwareFile(sTextOf));
        fs::remove(FirmwareFile(sName));
        std::ofstream(FirmwareFile(sName)) << sText;
    }

    /// The path of a firmware file of the simulated devices in the test's runtime.
    std::string FirmwareFile(const std::string& sName) const {
        return m_folders.TempPath("runtime/drivers/null/resources/firmware/" + sName);
    }

    std::string m_sToolLog = m_folders.TempPath("headsettools.log");
    std::string m_sUpdateToolLog = m_folders.TempPath("sentrel_update.log");
    std::optional<CChildProcess> m_controllerUsb;
};

TEST_F(StatusPanelWithTools, AControllerIsUpdatedFromItsMenuThroughAFailedStepAndDoneRestarts) {
    // The first two runs of the update tool end with exit code 1.
    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", "2");
    StartWithAnOldController();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);
    const uintptr_t unWizard = StartControllerUpdateFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    // Nobody opens the stopped server's blocks again: their files are gone, while the status app
    // still maps some of them.
    const std::vector<std::string> left = m_folders.ServerBlockFiles(*unServer);
    EXPECT_TRUE(left.empty()) << left.size() << " blocks of the paused server stay, the first "
                              << left.front();

    // A step that exits with 1 runs once more after three seconds; the second failure is final.
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Fail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    const std::string sVrc = "-x -s NULL-RIGHT -Mn " + FirmwareFile("controller_vrc_1637.bin");
    EXPECT_EQ(ToolRuns(m_sUpdateToolLog), (std::vector<std::string>{sVrc, sVrc}));
    EXPECT_TRUE(WaitForWizardLog("Delaying for 3000 milliseconds..."));
    auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_controller_failed_on_the_desktop");

    // Retry runs the step again, and the rest of the plan after it.
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Success"));
    const std::vector<std::string> runs = ToolRuns(m_sUpdateToolLog);
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[2], sVrc);
    EXPECT_EQ(runs[4], "-s NULL-RIGHT -bn");
    EXPECT_EQ(runs[5], "-s NULL-RIGHT -Rn");
    EXPECT_EQ(simdevices::LoadDevice(k_pchController)->firmware.count("VRC"), 1u);
    buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_controller_updated_on_the_desktop");

    // Done closes the wizard, and the paused system restarts.
    m_desktop->ClickAt(unWizard, 1, buttons[1].first, buttons[1].second);
    ExpectTheSystemRestarts(*unServer);
}

TEST_F(StatusPanelWithTools, UpdateNowInTheControllersPopoverOpensTheWizard) {
    StartWithAnOldController();
    const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
    ASSERT_TRUE(rightAt) << "the right controller's button did not show";
    const auto nX = static_cast<int32_t>(rightAt->first + 32);
    const auto nButtonY = static_cast<int32_t>(rightAt->second + 32);
    m_desktop->MovePointer(nX, nButtonY);

    // The window stands at the top of the screen: the popover opens below it, with its link in
    // the style sheets' light blue.
    constexpr Rgba_t k_linkBlue{111, 179, 255, 255};
    std::optional<std::pair<int16_t, int16_t>> linkAt;
    Picture_t desktop;
    ASSERT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        linkAt = CentreOf(desktop, k_linkBlue, rightAt->second + 64);
        return linkAt.has_value();
    })) << "no popover with a link opened below the window";
    SavePicture(desktop, "firmware_controller_popover");

    // The pointer goes down from the button to the link as a hand moves it, and clicks.
    for (int32_t nY = nButtonY; nY < linkAt->second; nY += 4)
        m_desktop->MovePointer(nX, nY);
    m_desktop->MovePointer(linkAt->first, linkAt->second);
    m_desktop->ClickAtPointer(1);
    EXPECT_NE(WaitForWindow("Firmware Update").first, 0u) << "Update now opened no wizard";
}

TEST_F(StatusPanelWithTools, AControllerUpdatedOverItsCableReportsItsNewFirmwareInTheOverview) {
    StartWithAnOldController();
    const uintptr_t unWizard = StartControllerUpdateFromItsMenu();
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Success"));
    EXPECT_EQ(simdevices::LoadDevice(k_pchController)->versions,
              (std::map<std::string, uint64_t>{{"Radio", 1532}, {"VRC", 1637}}));

    // "Update more devices" lists the devices as they report themselves now: the controller on
    // the cable runs the manifest's firmware, the other one still has its update to take.
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_DeviceOverview"));
    const Icon_t check = Icon_t::OfStatusApp("green_check.png");
    const Icon_t warning = Icon_t::OfStatusApp("icon_warning.png");
    Picture_t overview;
    EXPECT_TRUE(WaitFor([&] {
        overview = m_desktop->Grab(unWizard);
        return check.FindAllIn(overview).size() == 2 && warning.FindAllIn(overview).size() == 1;
    })) << "the overview does not show the updated controller up to date beside the other one";
    SavePicture(overview, "firmware_controller_read_back");
}

TEST_F(StatusPanelWithTools,
       TheControllersBootloaderRefusesAnotherDevicesImageAndKeepsItsFirmware) {
    // The controller's main firmware in the package is a tracker's.
    ReplaceFirmwareFile("controller_vrc_1637.bin", "tracker_vrc_1637.bin");
    StartWithAnOldController();
    const uintptr_t unWizard = StartControllerUpdateFromItsMenu();
    ASSERT_NE(unWizard, 0u);

    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Fail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    EXPECT_EQ(CountInLog("Refused by the bootloader: the image is for a tracker, not for a "
                         "controller",
                         "firmware_update.txt"),
              2u)
        << "the step and its retry";
    const std::optional<simdevices::SimDevice_t> device = simdevices::LoadDevice(k_pchController);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->versions.empty());
    EXPECT_TRUE(device->firmware.empty());
    EXPECT_FALSE(device->bInBootloader);
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u) << "the page offers Retry and Cancel";
    SavePicture(m_desktop->Grab(unWizard), "firmware_controller_image_refused");
}

TEST_F(StatusPanelWithTools, ACrashingUpdateToolFailsTheControllerOnceAndTheAppLivesOn) {
    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_CRASH", "1");
    StartWithAnOldController();
    const uintptr_t unWizard = StartControllerUpdateFromItsMenu();
    ASSERT_NE(unWizard, 0u);

    // The crash reports an error and an end: the wizard acts on one of them, with no retry.
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Fail with "
                                 "FirmwareWizard_Failure_ProcessError"));
    EXPECT_EQ(ToolRuns(m_sUpdateToolLog),
              std::vector<std::string>{"-x -s NULL-RIGHT -Mn " +
                                       FirmwareFile("controller_vrc_1637.bin")});
    EXPECT_EQ(
        CountInLog("entering state FirmwareWizard_State_Controller_Fail", "firmware_update.txt"),
        1u);
    EXPECT_EQ(CountInLog("Attempting retry", "firmware_update.txt"), 0u);
    EXPECT_EQ(simdevices::LoadDevice(k_pchController)->firmware.count("VRC"), 0u);
    // Its page offers Retry and Cancel, and the status app goes on.
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_controller_tool_crashed");
    EXPECT_FALSE(m_statusPanel->HasExited());
}

TEST_F(StatusPanelWithTools, TheTrackingRecoveryAsksTheBootloaderForItsHardwareAndWritesItsFile) {
    // A tracking board waits in its loader on USB as the status app starts; its bootloader
    // answers with a hardware id that holds letters.
    ConnectLoader("1-2", k_pchTrackingLoader);
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-BOOT",
                                        .usProductId = 0x2000,
                                        .unHardwareId = 0x2214310A,
                                        .bInBootloader = true}));
    m_folders.SetVariable("LUMETRA_HEADSETTOOLS_DEVICE", "LHR-HEADSET");
    StartStatusPanel();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);

    // The recovery is offered at once, and runs in the pause.
    const uintptr_t unWizard = AnswerYesToThePause("firmware_tracking_recovery_question");
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Headset_Success"));
    const std::string sFile = FirmwareFile("headset2_sentrel_1636.bin");
    EXPECT_EQ(ToolRuns(m_sUpdateToolLog), (std::vector<std::string>{"-a", "-V -U " + sFile}));
    const std::optional<simdevices::SimDevice_t> board = simdevices::LoadDevice("LHR-BOOT");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->firmware.at("Sentrel"), sFile);
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_tracking_recovered");

    // Done after a headset step reboots the headset with its tool, and then restarts.
    m_desktop->ClickAt(unWizard, 1, buttons[1].first, buttons[1].second);
    ExpectTheSystemRestarts(*unServer);
    const std::vector<std::string> reboot = ToolRuns();
    ASSERT_GE(reboot.size(), 2u);
    EXPECT_EQ(reboot[0], "version");
    EXPECT_EQ(reboot[1], "reboot");
}

TEST_F(StatusPanelWithTools, TheTrackingRecoveryOfAnUnknownBoardFailsWithoutWritingIt) {
    // The bootloader answers with a hardware id that the manifest has no firmware for.
    ConnectLoader("1-2", k_pchTrackingLoader);
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-BOOT",
                                        .usProductId = 0x2000,
                                        .unHardwareId = 0x1234,
                                        .bInBootloader = true}));
    StartStatusPanel();

    const uintptr_t unWizard = AnswerYesToThePause("firmware_unknown_tracking_recovery_question");
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Headset_Fail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    // Read as hexadecimal, logged in decimal; only the query ran, and the board keeps its loader.
    EXPECT_EQ(CountInLog("Unknown sentrel hardware ID detected: 4660.", "firmware_update.txt"), 1u);
    EXPECT_EQ(ToolRuns(m_sUpdateToolLog), std::vector<std::string>{"-a"});
    const std::optional<simdevices::SimDevice_t> board = simdevices::LoadDevice("LHR-BOOT");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->firmware.count("Sentrel"), 0u);
    EXPECT_TRUE(board->bInBootloader);
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_unknown_tracking_recovery_failed");
}

TEST_F(StatusPanelWithTools, AFailingHeadsetRecoveryStepRunsThreeTimesMoreBeforeItsPageFails) {
    // No headset answers, and its loader waits on USB: the status app offers its recovery.
    Json::Value settings;
    settings["driver_null"]["headset"] = false;
    settings["driver_null"]["showPanel"] = false;
    WriteSettings(settings);
    ConnectLoader("1-2", k_pchHeadsetLoader);
    m_folders.SetVariable("LUMETRA_HEADSETTOOLS_FAIL", "100");
    m_statusPanel.emplace(
        StartProgram({m_folders.TempPath("runtime/bin/linux64/statuspanel"), "-nokillprocess"}));
    ASSERT_TRUE(WaitForLog("[System] Second starts reach this instance"));

    const uintptr_t unWizard =
        AnswerYesToThePause("firmware_headset_recovery_question", "LumetraSystemState_NotReady");
    ASSERT_NE(unWizard, 0u);
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Headset_Fail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    EXPECT_EQ(ToolRuns(),
              std::vector<std::string>(4, "app " + FirmwareFile("headset_display_2097429.bin")))
        << "one run and three retries, and nothing after the step that failed";
    EXPECT_EQ(CountInLog("Attempting retry: 3", "firmware_update.txt"), 1u);
    const auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    SavePicture(m_desktop->Grab(unWizard), "firmware_headset_recovery_failed");
}

TEST_F(StatusPanelWithTools, TheHeadsetToolRebootsTheHeadsetInThePauseAndTheSystemRestarts) {
    // The headset stays off the bus until the test brings it back, however slow the machine.
    m_folders.SetVariable("LUMETRA_HEADSETTOOLS_REBOOT_SECONDS", "120");
    StartStatusPanel();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);
    ASSERT_TRUE(SendLink("statuspanel://reboothmd"));

    // The window pauses the system first, and then asks the tool.
    const auto [unWindow, waiting] = WaitForWindow("Lumetra Reboot");
    ASSERT_NE(unWindow, 0u);
    SavePicture(waiting, "statuspanel_reboot_window");
    EXPECT_TRUE(WaitForLog("[System] Transition from 'LumetraSystemState_PauseRequested' to "
                           "'LumetraSystemState_Paused'."));

    // The tool took the headset off the bus: the window waits for it. A run is logged as it
    // starts, so once the second status query has begun the first has found the headset offline.
    ASSERT_TRUE(WaitFor([&] { return ToolRuns().size() >= 4; }));
    SavePicture(m_desktop->Grab(unWindow), "statuspanel_reboot_waiting_for_headset");
    EXPECT_EQ(support::ReadFile(m_folders.LogPath("respawner.txt")).find("Restarting"),
              std::string::npos)
        << "the system restarted while the headset was offline";

    // The headset comes back, and the system restarts once it has.
    std::optional<simdevices::SimDevice_t> headset = simdevices::LoadDevice("LHR-HEADSET");
    ASSERT_TRUE(headset);
    headset->dOfflineUntil = 0;
    ASSERT_TRUE(simdevices::SaveDevice(*headset));
    ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", "start Restarting Lumetra... 1000 " +
                                                          std::to_string(m_statusPanel->Id())));
    EXPECT_TRUE(
        m_folders.WaitForLog("respawner.txt", m_folders.TempPath("runtime/bin/linux64/launchgate") +
                                                  " -startupreason lumetra_restart"));
    const std::vector<std::string> runs = ToolRuns();
    ASSERT_GE(runs.size(), 4u) << "the headset was offline at the first status";
    EXPECT_EQ(runs[0], "version");
    EXPECT_EQ(runs[1], "reboot");
    for (size_t unRun = 2; unRun < runs.size(); ++unRun)
        EXPECT_EQ(runs[unRun], "status") << unRun;
    EXPECT_FALSE(simdevices::LoadDevice("LHR-HEADSET")->IsOffline())
        << "the system restarted before the headset was back";
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<uint32_t> unNew = FindServer();
        return unNew && *unNew != *unServer;
    })) << "no new server came up";
}

} // namespace
