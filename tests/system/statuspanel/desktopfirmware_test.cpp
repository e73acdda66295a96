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
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <X11/keysym.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace support;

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

    /// The status app finds the tools up from where it lies, and its runtime there: it is copied
    /// into the test's runtime folder, beside the build's other programs.
    void UseRuntimeWithTools() {
        m_folders.UseRuntimeCopy();
        const fs::path runtime = m_folders.TempPath("runtime");
        for (const fs::directory_entry& entry : fs::directory_iterator(RuntimePath())) {
            if (!fs::exists(runtime / entry.path().filename()))
                fs::create_symlink(entry, runtime / entry.path().filename());
        }
        fs::create_symlink(BuildPath("testbin/tools"), runtime / "tools");
        const fs::path statusPanel = runtime / "bin/linux64/statuspanel";
        fs::remove(statusPanel);
        fs::copy_file(RuntimePath("bin/linux64/statuspanel"), statusPanel);
        fs::permissions(statusPanel, fs::perms::owner_all, fs::perm_options::add);
    }

    /// Starts the copy, as StartStatusPanel starts the build's.
    void StartStatusPanelCopy() {
        m_statusPanel.emplace(StartProgram(
            {m_folders.TempPath("runtime/bin/linux64/statuspanel"), "-nokillprocess"}));
        ASSERT_TRUE(WaitForLog("[System] Second starts reach this instance"));
        ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'."));
        MinimiseHeadsetWindow();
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

    /// The firmware wizard's log holds the text, while the waits of seconds that it makes pass
    /// at once on the system's timer clock.
    [[nodiscard]] bool WaitForWizardLog(std::string_view svText) const {
        return WaitFor([&] {
            os::AdvanceTimerClock(std::chrono::seconds(1));
            return ReadFile(m_folders.LogPath("firmware_update.txt")).find(svText) !=
                   std::string::npos;
        });
    }

    /// The centres of the buttons in the lowest third of the window, left to right, each a run of
    /// columns that hold the blue of a button or the green of a default one; once the window
    /// shows that many.
    std::vector<std::pair<int16_t, int16_t>> WaitForButtons(uintptr_t unWindow,
                                                            size_t unCount) const {
        std::vector<std::pair<int16_t, int16_t>> buttons;
        EXPECT_TRUE(WaitFor([&] {
            const Picture_t window = m_desktop->Grab(unWindow);
            buttons.clear();
            std::optional<uint32_t> unRunStart;
            for (uint32_t x = 0; x <= window.unWidth; ++x) {
                std::optional<uint32_t> unRow;
                for (uint32_t y = window.unHeight * 2 / 3;
                     x < window.unWidth && y < window.unHeight; ++y) {
                    const Rgba_t pixel = window.At(x, y);
                    if (pixel.IsNear(k_statusPanelButtonBlue, 3) ||
                        pixel.IsNear(k_statusPanelDefaultGreen, 3)) {
                        unRow = y;
                        break;
                    }
                }
                if (unRow && !unRunStart) {
                    unRunStart = x;
                    buttons.push_back({0, static_cast<int16_t>(*unRow + 8)});
                } else if (!unRow && unRunStart) {
                    buttons.back().first = static_cast<int16_t>((*unRunStart + x) / 2);
                    if (x - *unRunStart < 20)
                        buttons.pop_back(); // a letter or an icon, not a button
                    unRunStart.reset();
                }
            }
            return buttons.size() == unCount;
        })) << "the window did not show "
            << unCount << " buttons";
        return buttons;
    }

    std::string m_sToolLog = m_folders.TempPath("headsettools.log");
    std::string m_sUpdateToolLog = m_folders.TempPath("sentrel_update.log");
};

constexpr const char* k_pchController = "NULL-RIGHT";

TEST_F(StatusPanelWithTools, AControllerIsUpdatedFromItsMenuThroughAFailedStepAndDoneRestarts) {
    Json::Value settings;
    settings["driver_null"]["controllerFirmwareVersion"] = 1500;
    WriteSettings(settings);
    // The first two runs of the update tool end with exit code 1.
    m_folders.SetVariable("LUMETRA_SENTREL_UPDATE_FAIL", "2");
    ASSERT_TRUE(simdevices::SaveDevice(
        {.sSerial = k_pchController, .usProductId = 0x2012, .unHardwareId = 0x81010500}));
    CChildProcess usb =
        StartProgram({RuntimePath("bin/linux64/headsetradio"), "--state", "--serial",
                      k_pchController, "--product", "2012", "--node", "hidraw5"});
    ASSERT_TRUE(usb.WaitForLine("listening"));
    StartStatusPanelCopy();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);

    // The controller's menu offers the update: the first entry below its separator.
    const auto rightAt = WaitForIcon(*m_desktop, Icon_t("null_right_controller_ready.png"));
    ASSERT_TRUE(rightAt) << "the right controller's button did not show";
    const std::optional<Picture_t> menu = OpenDeviceMenu(*m_desktop, *rightAt);
    ASSERT_TRUE(menu) << "the controller's menu did not open";
    SavePicture(*menu, "firmware_controller_menu");
    m_desktop->TypeKey(XK_Down);
    m_desktop->TypeKey(XK_Return);

    // The wizard asks to stop the system; Yes pauses it for the update.
    const auto [unWizard, question] = WaitForWindow("Firmware Update");
    ASSERT_NE(unWizard, 0u);
    SavePicture(question, "firmware_controller_question");
    auto buttons = WaitForButtons(unWizard, 2);
    ASSERT_EQ(buttons.size(), 2u);
    m_desktop->ClickAt(unWizard, 1, buttons[0].first, buttons[0].second);
    for (const char* pchChange :
         {"'LumetraSystemState_Ready' to 'LumetraSystemState_PauseRequested'",
          "'LumetraSystemState_PauseRequested' to 'LumetraSystemState_Paused'",
          "'LumetraSystemState_Paused' to "
          "'LumetraSystemState_Paused_FirmwareUpdate'"}) {
        EXPECT_TRUE(WaitFor([&] {
            os::AdvanceTimerClock(std::chrono::seconds(1));
            return CountInLog(pchChange) == 1;
        })) << pchChange;
    }

    // A step that exits with 1 runs once more after three seconds; the second failure is final.
    ASSERT_TRUE(WaitForWizardLog("entering state FirmwareWizard_State_Controller_Fail with "
                                 "FirmwareWizard_Failure_UpdateStepFailed"));
    const std::string sVrc =
        "-x -s NULL-RIGHT -Mn " +
        m_folders.TempPath("runtime/drivers/null/resources/firmware/controller_vrc_1637.bin");
    EXPECT_EQ(ToolRuns(m_sUpdateToolLog), (std::vector<std::string>{sVrc, sVrc}));
    EXPECT_TRUE(WaitForWizardLog("Delaying for 3000 milliseconds..."));
    buttons = WaitForButtons(unWizard, 2);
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
    ASSERT_TRUE(m_folders.WaitForLog("respawner.txt", "start Restarting Lumetra... 1000 " +
                                                          std::to_string(m_statusPanel->Id())));
    EXPECT_EQ(m_statusPanel->Wait(), 0);
    EXPECT_TRUE(WaitFor([&] {
        const std::optional<uint32_t> unNew = FindServer();
        return unNew && *unNew != *unServer;
    })) << "no new server came up";
}

TEST_F(StatusPanelWithTools, TheHeadsetToolRebootsTheHeadsetInThePauseAndTheSystemRestarts) {
    StartStatusPanelCopy();
    const std::optional<uint32_t> unServer = FindServer();
    ASSERT_TRUE(unServer);
    ASSERT_TRUE(SendLink("statuspanel://reboothmd"));

    // The window pauses the system first, and then asks the tool.
    const auto [unWindow, waiting] = WaitForWindow("Lumetra Reboot");
    ASSERT_NE(unWindow, 0u);
    SavePicture(waiting, "statuspanel_reboot_window");
    EXPECT_TRUE(WaitForLog("[System] Transition from 'LumetraSystemState_PauseRequested' to "
                           "'LumetraSystemState_Paused'."));

    // The tool took the headset off the bus: the window waits for it.
    ASSERT_TRUE(WaitFor([&] { return ToolRuns().size() >= 3; }));
    SavePicture(m_desktop->Grab(unWindow), "statuspanel_reboot_waiting_for_headset");

    // The headset comes back, and the system restarts once it has.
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
