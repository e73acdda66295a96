#pragma once

#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

inline constexpr Rgba_t k_statusPanelButtonBlue{0x3a, 0x7b, 0xd5, 255};
inline constexpr Rgba_t k_statusPanelDefaultGreen{0x81, 0xb8, 0x18, 255};
inline constexpr Rgba_t k_statusPanelBackground{0x23, 0x27, 0x2e, 255};

/// How many pixels of the rows from the top have this colour.
size_t CountInRows(const Picture_t& picture, Rgba_t colour, uint32_t unRows);
/// The middle of the pixels of that colour from that row down; nothing when there are none.
std::optional<std::pair<int16_t, int16_t>> CentreOf(const Picture_t& picture, Rgba_t colour,
                                                    uint32_t unFromRow = 0);

/// Every window whose title is that, wherever the window manager put it,
std::vector<uintptr_t> FindWindowsByTitle(std::string_view svTitle);
/// or the first of them; 0 when there is none.
uintptr_t FindWindowByTitle(std::string_view svTitle);
/// The process id of this system's server, if one runs.
std::optional<uint32_t> FindServer();

/// The real status app as a user runs it, on a system of the test's own: a virtual desktop with
/// a window manager, a compositing manager and a tray host. Its windows and boxes are found on the
/// desktop by their titles, looked at in screenshots (build/screenshots) and answered with the
/// keyboard and the mouse. A test fails when the app asked for a text that it has not.
class StatusPanelOnADesktop : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The status app runs from a copy in a runtime folder of the test's own, whose "tools"
    /// folder holds a copy of the build's tools as an installed runtime's does, since some of
    /// them write beside themselves: the app finds them up from where it lies, and its runtime
    /// there.
    void UseRuntimeWithTools();
    /// Starts `statuspanel ARGUMENTS`.
    CChildProcess Start(Arguments arguments) const;
    /// Starts the first instance, which takes the system with it as it ends, and returns once it
    /// follows the system to Ready and the simulated headset's window is out of the way.
    void StartStatusPanel(Arguments arguments = {});
    /// The simulated headset shows its picture in a window of its own, which comes up with the
    /// system whenever it likes and covers the status app's windows: it goes out of the way as a
    /// user would put it there.
    void MinimiseHeadsetWindow() const;
    /// Opens the link as a second start does, which hands it to the running instance; fails,
    /// with what that start said, unless it did.
    [[nodiscard]] static testing::AssertionResult SendLink(const std::string& sLink);

    [[nodiscard]] bool WaitForLog(std::string_view svText) const {
        return m_folders.WaitForLog("statuspanel.txt", svText);
    }
    /// How often the status app's log, or another of the logs, holds the text.
    size_t CountInLog(std::string_view svText, std::string_view svLog = "statuspanel.txt") const;
    /// The settings of a room of base stations described in the folder "room", reached over
    /// the external radio.
    Json::Value StationRoomSettings() const;
    /// Writes the system's settings file, which the system and the status app read as they start.
    void WriteSettings(const Json::Value& settings) const;
    /// Quits as the tray menu's Quit does, and returns once the app has ended.
    void Quit();

    /// The window with that title once it shows its whole background: its id and its picture;
    /// a failure and 0 when none did.
    std::pair<uintptr_t, Picture_t>
    WaitForWindow(std::string_view svTitle, Rgba_t background = k_statusPanelBackground) const;
    /// Waits for the box of that title to show, painted with its green default button, and
    /// saves what it shows as build/screenshots/NAME.png; 0 when it did not.
    uintptr_t WaitForBox(std::string_view svTitle, const std::string& sName) const;
    /// Clicks the first of two buttons, the blue one on the left ("Yes", "Restart"),
    void ClickFirstButton(uintptr_t unBox) const;
    /// or the green default one on the right, the only one of a box that just tells ("OK"),
    void ClickDefaultButton(uintptr_t unBox) const;
    /// or presses Escape in it; each returns once the box has gone.
    void PressEscape(uintptr_t unBox) const;

    void ClickButton(uintptr_t unBox, Rgba_t colour) const;

    /// The centres of the buttons in the lowest third of the window, left to right, each a run of
    /// columns that hold the blue of a button or the green of a default one; once the window
    /// shows that many.
    std::vector<std::pair<int16_t, int16_t>> WaitForButtons(uintptr_t unWindow,
                                                            size_t unCount) const;
    /// The firmware wizard's log holds the text, while the waits of seconds that it makes pass
    /// at once on the system's timer clock.
    [[nodiscard]] bool WaitForWizardLog(std::string_view svText) const;

    CPrivateFolders m_folders;
    /// The desktop's size, which a test may change before SetUp.
    uint32_t m_unDesktopWidth = 1280;
    uint32_t m_unDesktopHeight = 720;
    /// What runs on the desktop beside the app, which a test may change before SetUp.
    CDesktopSession::EPrograms m_eDesktopPrograms = CDesktopSession::EPrograms::All;
    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;
    std::optional<CChildProcess> m_statusPanel;

private:
    std::string m_sStatusPanelProgram = RuntimePath("bin/linux64/statuspanel");

    /// The first window with that title whose picture passes the test, and that picture.
    std::pair<uintptr_t, Picture_t>
    WaitForPicture(std::string_view svTitle,
                   const std::function<bool(const Picture_t&)>& isPainted) const;
};

} // namespace support
