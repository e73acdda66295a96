/*
 * Drives the status app on a virtual desktop and judges it from outside, by its windows' titles,
 * its pixels, its logs and its exit status. SetUp builds the desktop, StartStatusPanel launches
 * the app and waits for its log to report Ready, and the window helpers then turn a title into a
 * window id and a screenshot, and a colour in that screenshot into a point to click. The optionals
 * m_desktop, m_session and m_statusPanel are dereferenced without a check, so SetUp must have
 * succeeded before the window helpers are used, and StartStatusPanel before Quit. Helpers poll
 * with WaitFor, since the app and the window manager act in their own time.
 */
#include "desktopstatuspanel.h"

#include "os/process.h"
#include "os/timerclock.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/process.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>

namespace support {
namespace {

namespace fs = std::filesystem;

/// A box's buttons lie in its lowest third, below its icon, which has their blue.
uint32_t ButtonRowsStart(const Picture_t& box) {
    // Multiplying first keeps the precision: a box 200 rows high gives 133, while 200 / 3 * 2
    // would give 132.
    return box.unHeight * 2 / 3;
}

} // namespace

// Asking for more rows than the picture has is allowed and counts the whole picture; an empty
// picture gives 0.
size_t CountInRows(const Picture_t& picture, Rgba_t colour, uint32_t unRows) {
    size_t unCount = 0;
    for (uint32_t y = 0; y < unRows && y < picture.unHeight; ++y) {
        for (uint32_t x = 0; x < picture.unWidth; ++x)
            unCount += picture.At(x, y).IsNear(colour, 3);
    }
    return unCount;
}

// The result is the mean position of the matching pixels, so two separate patches of one colour
// give a point between them that may lie on neither. Callers keep other patches out with
// unFromRow.
std::optional<std::pair<int16_t, int16_t>> CentreOf(const Picture_t& picture, Rgba_t colour,
                                                    uint32_t unFromRow) {
    // The sums need 64 bits: a fully matching picture of 3840 by 2160 adds up to about 15.9
    // billion for x, beyond what 32 bits hold.
    uint64_t ulX = 0, ulY = 0, ulCount = 0;
    for (uint32_t y = unFromRow; y < picture.unHeight; ++y) {
        for (uint32_t x = 0; x < picture.unWidth; ++x) {
            if (picture.At(x, y).IsNear(colour, 3)) {
                ulX += x;
                ulY += y;
                ++ulCount;
            }
        }
    }
    if (ulCount == 0)
        return std::nullopt;
    return std::pair{static_cast<int16_t>(ulX / ulCount), static_cast<int16_t>(ulY / ulCount)};
}

std::vector<uintptr_t> FindWindowsByTitle(std::string_view svTitle) {
    // A window that goes away while the tree is walked ends the walk with an error, and what was
    // printed lacks the windows after it: such a walk is made again.
    std::string sTree;
    // The outcome is dropped on purpose: if no walk succeeds in time, whatever sTree holds is
    // still searched, and a caller sees a missing window as an empty list.
    static_cast<void>(
        WaitFor([&] { return GetCommandOutput("xwininfo -root -tree", &sTree) == 0; }));
    // Takes the id and the quoted title from lines such as ' 0x1c00007 "Lumetra Status": ...'.
    // Windows without a name have no quoted title there and do not match.
    const std::regex line(R"re(\s(0x[0-9a-f]+) "([^"]*)")re");
    std::vector<uintptr_t> windows;
    for (auto it = std::sregex_iterator(sTree.begin(), sTree.end(), line);
         it != std::sregex_iterator(); ++it) {
        // The whole title has to be equal, so a longer title that merely contains this one is
        // passed over.
        if ((*it)[2].str() == svTitle)
            windows.push_back(std::stoul((*it)[1].str(), nullptr, 16));
    }
    return windows;
}

uintptr_t FindWindowByTitle(std::string_view svTitle) {
    const std::vector<uintptr_t> windows = FindWindowsByTitle(svTitle);
    return windows.empty() ? 0 : windows.front();
}

std::optional<uint32_t> FindServer() {
    const std::vector<uint32_t> servers = os::FindProcessesByName("trackhub");
    if (servers.empty())
        return std::nullopt;
    return servers.front();
}

// A skip ends this function alone and leaves the desktop and session empty, so a derived SetUp has
// to ask IsSkipped() before it goes on. The desktop is built from the folders and the session from
// the desktop, which fixes the order here.
void StatusPanelOnADesktop::SetUp() {
    SKIP_FOR(CDesktopSession::FindMissingProgram(m_eDesktopPrograms));
    m_folders.UseMeasuredGpuSpeed();
    m_desktop.emplace(m_folders, m_unDesktopWidth, m_unDesktopHeight);
    m_session.emplace(*m_desktop, m_eDesktopPrograms);
}

// GoogleTest calls this after a skipped or failed SetUp too, when no app was started, hence the
// test of m_statusPanel.
void StatusPanelOnADesktop::TearDown() {
    // Ended as a session's logout ends it, so that it lets go of its second-start segment; only
    // an app that does not end is killed.
    if (m_statusPanel && !m_statusPanel->HasExited()) {
        m_statusPanel->Signal(os::ESignal::Terminate);
        if (!m_statusPanel->Wait(std::chrono::seconds(20)))
            m_statusPanel->Kill();
    }
    // Read after the app has ended, so that what it logs while closing is searched as well. The
    // check comes before HasFailure(), so a missing text also gets the logs printed.
    const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
    EXPECT_EQ(sLog.find("[Translator] No text for token"), std::string::npos) << sLog;
    if (HasFailure())
        m_folders.PrintLogs();
}

// Call this before Start or StartStatusPanel, which launch whatever m_sStatusPanelProgram names at
// that moment.
void StatusPanelOnADesktop::UseRuntimeWithTools() {
    m_folders.UseRuntimeCopy();
    const fs::path runtime = m_folders.TempPath("runtime");
    // Only top-level entries are visited: what the runtime copy lacks there is linked as a whole,
    // folders included.
    for (const fs::directory_entry& entry : fs::directory_iterator(RuntimePath())) {
        if (!fs::exists(runtime / entry.path().filename()))
            fs::create_symlink(entry, runtime / entry.path().filename());
    }
    // A copy of its own: the link program and the radio library write their files beside it.
    fs::copy(BuildPath("testbin/tools"), runtime / "tools", fs::copy_options::recursive);
    // A link would lead the app to the build's runtime, so it is a copy.
    const fs::path statusPanel = runtime / "bin/linux64/statuspanel";
    // copy_file without options throws when its target exists, so the entry from the runtime copy
    // has to go first.
    fs::remove(statusPanel);
    fs::copy_file(RuntimePath("bin/linux64/statuspanel"), statusPanel);
    fs::permissions(statusPanel, fs::perms::owner_all, fs::perm_options::add);
    m_sStatusPanelProgram = statusPanel.string();
}

// The arguments are taken by value, so putting the program's path in front leaves the caller's
// list as it was.
CChildProcess StatusPanelOnADesktop::Start(Arguments arguments) const {
    arguments.insert(arguments.begin(), m_sStatusPanelProgram);
    return StartProgram(std::move(arguments));
}

// Start puts the program in front of the option added here, so the command line becomes the
// program, -nokillprocess, then the caller's arguments. A failed ASSERT leaves this helper but not
// the test that called it.
void StatusPanelOnADesktop::StartStatusPanel(Arguments arguments) {
    arguments.insert(arguments.begin(), "-nokillprocess");
    m_statusPanel.emplace(Start(std::move(arguments)));
    ASSERT_TRUE(WaitForLog("[System] Second starts reach this instance"));
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_Ready'."));
    MinimiseHeadsetWindow();
}

void StatusPanelOnADesktop::MinimiseHeadsetWindow() const {
    // A window that has its title but is not mapped yet would ignore the request, and show later
    // over the status window: each is minimised once it is on the desktop.
    std::vector<uintptr_t> windows;
    // The check for an empty list matters: all_of is true for no windows, and the wait would end
    // before the headset's window exists. The list of the last try is kept, so the windows
    // minimised below are the ones seen shown.
    ASSERT_TRUE(WaitFor([&] {
        windows = FindWindowsByTitle("Simulated Headset");
        return !windows.empty() && std::ranges::all_of(windows, [&](uintptr_t unWindow) {
            return m_desktop->IsFrameShown(unWindow);
        });
    })) << "the headset's window did not show";
    for (const uintptr_t unWindow : windows)
        m_desktop->Minimise(unWindow);
    EXPECT_TRUE(WaitFor([&] {
        return std::ranges::none_of(
            windows, [&](uintptr_t unWindow) { return m_desktop->IsFrameShown(unWindow); });
    })) << "the headset's window stayed on the desktop";
}

// Being static, this runs the build's own program, even after UseRuntimeWithTools has pointed
// m_sStatusPanelProgram at a copy.
testing::AssertionResult StatusPanelOnADesktop::SendLink(const std::string& sLink) {
    constexpr int k_nHandedOn = 157;
    CChildProcess second({.arguments = {RuntimePath("bin/linux64/statuspanel"), sLink}},
                         CChildProcess::EErrors::ToOutput);
    // Output is read to its end before waiting, as a child blocked on a full pipe would not exit.
    const std::string sOutput = second.ReadAll();
    const std::optional<int> nStatus = second.Wait();
    if (nStatus == k_nHandedOn)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the second start with " << sLink << " ended with "
           << (nStatus ? std::to_string(*nStatus) : "no status") << ": " << sOutput;
}

// Returned rather than written, so a test can add its own settings before it calls WriteSettings.
// The "room" folder is just named here; its contents are up to the test.
Json::Value StatusPanelOnADesktop::StationRoomSettings() const {
    Json::Value settings;
    settings["driver_farspire"]["BaseStationRadioOverride"] = "external";
    settings["driver_farspire"]["enableBluetooth"] = true;
    settings["driver_null"]["baseStations"] = m_folders.TempPath("room");
    return settings;
}

void StatusPanelOnADesktop::WriteSettings(const Json::Value& settings) const {
    ASSERT_TRUE(Json_WriteFile(m_folders.ConfigPath("lumetra.vrsettings"), settings));
}

// A successful SendLink means that the link was handed on, not that the app has closed, so the end
// is waited for separately. TearDown then finds the app exited and sends no signal.
void StatusPanelOnADesktop::Quit() {
    ASSERT_TRUE(SendLink("statuspanel://quit"));
    ASSERT_TRUE(m_statusPanel->Wait(std::chrono::seconds(60)).has_value())
        << "the status app did not end";
}

size_t StatusPanelOnADesktop::CountInLog(std::string_view svText, std::string_view svLog) const {
    const std::string sLog = ReadFile(m_folders.LogPath(svLog));
    size_t unCount = 0;
    // The search resumes one character after each hit, so overlapping occurrences count: "aa" is
    // found twice in "aaa".
    for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
         unAt = sLog.find(svText, unAt + 1))
        ++unCount;
    return unCount;
}

// When no window passes in time, the id is 0 but the picture is the last one grabbed, if there was
// one; callers must go by the id.
std::pair<uintptr_t, Picture_t> StatusPanelOnADesktop::WaitForPicture(
    std::string_view svTitle, const std::function<bool(const Picture_t&)>& isPainted) const {
    uintptr_t unWindow = 0;
    Picture_t picture;
    static_cast<void>(WaitFor([&] {
        for (const uintptr_t unCandidate : FindWindowsByTitle(svTitle)) {
            picture = m_desktop->Grab(unCandidate);
            // The size test must come before isPainted: the callers' tests read the pixel at width
            // - 4, and for a width of 0 that unsigned value would wrap to a huge column.
            if (picture.unWidth > 8 && picture.unHeight > 8 && isPainted(picture)) {
                unWindow = unCandidate;
                return true;
            }
        }
        return false;
    }));
    return {unWindow, picture};
}

std::pair<uintptr_t, Picture_t> StatusPanelOnADesktop::WaitForWindow(std::string_view svTitle,
                                                                     Rgba_t background) const {
    // One pixel near the bottom right corner stands for the whole background: in a window of 640
    // by 480 it is the one at 636, 476.
    auto shown = WaitForPicture(svTitle, [&](const Picture_t& picture) {
        return picture.At(picture.unWidth - 4, picture.unHeight - 4).IsNear(background, 2);
    });
    EXPECT_NE(shown.first, 0u) << "no window \"" << svTitle << "\" showed its background";
    return shown;
}

uintptr_t StatusPanelOnADesktop::WaitForBox(std::string_view svTitle,
                                            const std::string& sName) const {
    // Painted once its own background fills the corner and its default button shows.
    const auto [unBox, box] = WaitForPicture(svTitle, [](const Picture_t& picture) {
        return picture.At(picture.unWidth - 4, picture.unHeight - 4)
                   .IsNear(k_statusPanelBackground, 2) &&
               CentreOf(picture, k_statusPanelDefaultGreen, ButtonRowsStart(picture)).has_value();
    });
    // ADD_FAILURE does not stop the test, so a caller has to check for 0 before it clicks in the
    // box.
    if (unBox == 0) {
        ADD_FAILURE() << "no box \"" << svTitle << "\" painted its background and button";
        return 0;
    }
    SavePicture(box, sName);
    return unBox;
}

void StatusPanelOnADesktop::ClickFirstButton(uintptr_t unBox) const {
    ClickButton(unBox, k_statusPanelButtonBlue);
}

void StatusPanelOnADesktop::ClickDefaultButton(uintptr_t unBox) const {
    ClickButton(unBox, k_statusPanelDefaultGreen);
}

// The button is located in a fresh picture, and its side is checked before the click. In a box 400
// wide, a blue centre at 120 passes, being left of 200, while a green one there fails and nothing
// is clicked.
void StatusPanelOnADesktop::ClickButton(uintptr_t unBox, Rgba_t colour) const {
    const Picture_t box = m_desktop->Grab(unBox);
    const std::optional<std::pair<int16_t, int16_t>> button =
        CentreOf(box, colour, ButtonRowsStart(box));
    ASSERT_TRUE(button) << "the box has no button of that colour";
    const bool bFirst = colour == k_statusPanelButtonBlue;
    ASSERT_EQ(button->first < static_cast<int16_t>(box.unWidth / 2), bFirst)
        << "the blue button is on the left, the green one on the right";
    m_desktop->ClickAt(unBox, 1, button->first, button->second);
    // A grab with no width is taken as the sign that the box has gone.
    EXPECT_TRUE(WaitFor([&] { return m_desktop->Grab(unBox).unWidth == 0; }))
        << "the box stayed after its button was clicked";
}

void StatusPanelOnADesktop::PressEscape(uintptr_t unBox) const {
    m_desktop->PressKey(unBox, XK_Escape);
    EXPECT_TRUE(WaitFor([&] { return m_desktop->Grab(unBox).unWidth == 0; }))
        << "the box stayed after Escape";
}

// Sweeps the columns from left to right and joins neighbours that hold a button colour into one
// run, so two buttons need a plain column between them to count as two. If the wait fails, the
// list of the last try is returned, which may have another length than unCount.
std::vector<std::pair<int16_t, int16_t>>
StatusPanelOnADesktop::WaitForButtons(uintptr_t unWindow, size_t unCount) const {
    std::vector<std::pair<int16_t, int16_t>> buttons;
    EXPECT_TRUE(WaitFor([&] {
        const Picture_t window = m_desktop->Grab(unWindow);
        buttons.clear();
        std::optional<uint32_t> unRunStart;
        // Runs one column past the picture, where no row is looked at, so that a run touching the
        // right edge is closed too.
        for (uint32_t x = 0; x <= window.unWidth; ++x) {
            std::optional<uint32_t> unRow;
            for (uint32_t y = window.unHeight * 2 / 3; x < window.unWidth && y < window.unHeight;
                 ++y) {
                const Rgba_t pixel = window.At(x, y);
                if (pixel.IsNear(k_statusPanelButtonBlue, 3) ||
                    pixel.IsNear(k_statusPanelDefaultGreen, 3)) {
                    unRow = y;
                    break;
                }
            }
            if (unRow && !unRunStart) {
                unRunStart = x;
                // The x is a placeholder until the run ends; the y lies 8 rows below the first
                // coloured pixel of the run's first column, to land inside the button.
                buttons.push_back({0, static_cast<int16_t>(*unRow + 8)});
            } else if (!unRow && unRunStart) {
                // Here x is the first column after the run: columns 100 to 179 end at x = 180,
                // giving a centre of 140 and a width of 80. A run of 15 columns is dropped again.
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

bool StatusPanelOnADesktop::WaitForWizardLog(std::string_view svText) const {
    return WaitFor([&] {
        // The clock moves on by a second with each try, before the log is read, so the wizard's
        // timers advance faster than real time for as long as the wait lasts.
        os::AdvanceTimerClock(std::chrono::seconds(1));
        return ReadFile(m_folders.LogPath("firmware_update.txt")).find(svText) != std::string::npos;
    });
}

} // namespace support
