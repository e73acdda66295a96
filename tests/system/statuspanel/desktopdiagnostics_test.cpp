// The status app's frame timing and settings window as a user meets them: an application that
// stalls now and then, the frame-rate indicator in the status window, the frame-timing file that
// a link asks for, and the settings window's pages and links with the base stations' radio on and
// off. Windows are found by their titles and kept as pictures in build/screenshots.

#include "desktoppicture.h"
#include "desktopstationroom.h"

#include "support/basestations/stationsimulator.h"
#include "support/sceneapp/sceneapp.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "vrcore/version.h"

#include <array>
#include <regex>
#include <sstream>

namespace {

using namespace support;
using basestations::StationConfiguration_t;

constexpr Rgba_t k_droppedFrame{255, 56, 255, 255};
constexpr Rgba_t k_greenCheck{0x81, 0xb8, 0x18, 255};
/// The GPU plot's area of the compositor's share, which stands over the application's.
constexpr Rgba_t k_compositorGpu{100, 160, 100, 255};

size_t CountIn(const Picture_t& picture, Rgba_t colour, int nTolerance = 0) {
    size_t unCount = 0;
    for (const Rgba_t& pixel : picture.pixels)
        unCount += pixel.IsNear(colour, nTolerance) ? 1 : 0;
    return unCount;
}

std::vector<std::string> Split(const std::string& sLine) {
    std::vector<std::string> fields;
    std::string sField;
    std::istringstream stream(sLine);
    while (std::getline(stream, sField, ','))
        fields.push_back(sField);
    if (!sLine.empty() && sLine.back() == ',')
        fields.emplace_back();
    return fields;
}

/// Runs of frames that were not shown as rendered, as the drop report counts them.
struct DropRuns_t {
    std::array<uint32_t, 4> runs{};
    uint32_t unNonNormal = 0;
    uint32_t unFrames = 0;
};

class StatusPanelDiagnostics : public StatusPanelOnADesktop {};

TEST_F(StatusPanelDiagnostics, AStallingApplicationsFramesReachTheFileAndTheIndicatorInOrder) {
    Json::Value settings;
    settings["perfcheck"]["allowTimingStore"] = true;
    settings["perfcheck"]["saveTimingsOnExit"] = true;
    settings["lumetra"]["showPerfGraph"] = true;
    WriteSettings(settings);
    StartStatusPanel();

    // Every tenth frame takes four frame intervals longer.
    CSceneApp application({"api gpu", "size 160 180", "stall 10 45"});
    ASSERT_TRUE(application.WaitForFrames(200));

    Picture_t window;
    ASSERT_TRUE(WaitFor([&] {
        window = WaitForWindow("Lumetra Status").second;
        return CountIn(window, k_droppedFrame) > 0;
    })) << "the indicator shows no dropped frame";
    SavePicture(window, "status_window_frame_rate_indicator");

    // The frame-timing window plots the same frames: the GPU's share in its colours.
    ASSERT_TRUE(SendLink("statuspanel://open/frametiming"));
    const std::string sTimingTitle = "Frame Timing - " + GetRuntimeVersionString();
    Picture_t timing;
    const bool bPlotted = WaitFor([&] {
        const uintptr_t unTiming = FindWindowByTitle(sTimingTitle);
        timing = unTiming ? m_desktop->Grab(unTiming) : m_desktop->Grab();
        return unTiming != 0 && CountIn(timing, k_compositorGpu, 2) > 1000;
    });
    SavePicture(timing, "frame_timing_window");
    ASSERT_TRUE(bPlotted) << "the frame-timing window \"" << sTimingTitle << "\" plots no GPU time";
    // The light bar below the plots: its check boxes' words stand out from it.
    EXPECT_TRUE(IsReadableText(timing, {4, timing.unHeight - 30, timing.unWidth / 4, 24}));

    ASSERT_TRUE(SendLink("statuspanel://timing/saveframestodisk"));
    const std::string sPath = m_folders.LogPath("VRFrames.csv");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(sPath).find("\n0,") != std::string::npos; }))
        << "no VRFrames.csv";
    EXPECT_TRUE(WaitForLog("Hoping to write frame timing info to VRFrames ("));

    application.Quit();
    Quit();

    // At the quit the file is written once more, and the drop report counts the same frames.
    std::istringstream csv(ReadFile(sPath));
    std::vector<std::string> lines;
    for (std::string sLine; std::getline(csv, sLine);)
        lines.push_back(sLine);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Split(lines[0]).size(), 22u) << lines[0];
    EXPECT_EQ(Split(lines[0])[0], "FrameIndex");
    ASSERT_EQ(lines[lines.size() - 2].rfind("!systeminfo,", 0), 0u);
    EXPECT_EQ(Split(lines[lines.size() - 2]).size(), 23u);
    EXPECT_EQ(Split(lines.back()).size(), 23u) << lines.back();

    // Each frame comes once and in order. The compositor keeps its last 128 frames: a status app
    // held up for longer, as on a loaded machine, passes over those that went meanwhile and then
    // takes the 128 that it kept in a row, so that frames are passed over only between such runs.
    constexpr uint64_t k_ulCompositorFrames = 128;
    DropRuns_t counted;
    uint32_t unRun = 0;
    std::optional<uint64_t> ulPrevious;
    std::optional<uint64_t> ulAfterGap;
    for (size_t i = 1; i + 2 < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i]);
        ASSERT_EQ(fields.size(), 22u) << lines[i];
        const uint64_t ulIndex = std::stoull(fields[0]);
        if (ulPrevious) {
            ASSERT_GT(ulIndex, *ulPrevious) << "a repeat or a frame out of order at line " << i + 1;
            if (ulIndex != *ulPrevious + 1) {
                ASSERT_TRUE(!ulAfterGap || *ulPrevious + 1 - *ulAfterGap >= k_ulCompositorFrames)
                    << "frames that the compositor still kept were passed over at line " << i + 1;
                ulAfterGap = ulIndex;
            }
        }
        ulPrevious = ulIndex;
        const uint32_t unPresents = std::stoul(fields[1]);
        const uint32_t unDropped = std::stoul(fields[3]);
        ++counted.unFrames;
        if (unDropped > 0 || unPresents >= 2) {
            ++counted.unNonNormal;
            ++unRun;
        } else if (unRun > 0) {
            ++counted.runs[std::min<uint32_t>(unRun, 4) - 1];
            unRun = 0;
        }
    }
    EXPECT_GE(counted.unFrames, 200u) << "fewer frames than the application showed";
    EXPECT_GT(counted.unNonNormal, 0u) << "the stalls dropped no frame";

    const std::string sLog = ReadFile(m_folders.LogPath("statuspanel.txt"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(sLog, match,
                                  std::regex("Drops over entire run:-  (\\d+) single frame-  "
                                             "(\\d+) 2 frame-  (\\d+) 3 frame-  (\\d+) 4 or more- "
                                             "Total (\\d+) in (\\d+) frames")))
        << "no drop report in the log";
    EXPECT_EQ(std::to_string(counted.runs[0]) + "/1 " + std::to_string(counted.runs[1]) + "/2 " +
                  std::to_string(counted.runs[2]) + "/3 " + std::to_string(counted.runs[3]) +
                  "/4 " + std::to_string(counted.unNonNormal) + "/" +
                  std::to_string(counted.unFrames),
              match[1].str() + "/1 " + match[2].str() + "/2 " + match[3].str() + "/3 " +
                  match[4].str() + "/4 " + match[5].str() + "/" + match[6].str());
}

/// The room's radio through the link box's stand-in, with Bluetooth as the test sets it.
class StatusPanelSettingsWindow : public StatusPanelInAStationRoom {
protected:
    void StartWithBluetooth(bool bEnabled) {
        Json::Value settings = StationRoomSettings();
        settings["driver_farspire"]["enableBluetooth"] = bEnabled;
        // A headset with the second generation's features, so that channels can be configured.
        settings["driver_null"]["farspireTracking"] = true;
        OpenStationRoom(settings, MakeRoomAround(k_nearStation));
        StartStatusPanel();
    }

    /// The configuration window is wider than any box of the same title.
    bool IsChannelWindowShown() const {
        for (const uintptr_t unWindow : FindWindowsByTitle("Base Station Channels")) {
            if (m_desktop->Grab(unWindow).unWidth >= k_unChannelWindowWidth)
                return true;
        }
        return false;
    }

    static constexpr uint32_t k_unChannelWindowWidth = 530;
};

TEST_F(StatusPanelSettingsWindow, TheChannelsLinkOnlyWarnsWhileBluetoothIsOff) {
    StartWithBluetooth(false);
    ASSERT_TRUE(SendLink("statuspanel://open/settings/basestation/configurechannels"));
    const uintptr_t unBox = WaitForBox("Base Station Channels", "settings_channels_refused");
    ASSERT_NE(unBox, 0u);
    const auto [unPage, page] = WaitForWindow("Base Stations");
    ASSERT_NE(unPage, 0u);
    SavePicture(page, "settings_basestation_bluetooth_required");
    EXPECT_FALSE(IsChannelWindowShown());
    ClickDefaultButton(unBox);

    ASSERT_TRUE(SendLink("statuspanel://open/settings/bluetooth"));
    const auto [unBluetooth, bluetooth] = WaitForWindow("Bluetooth");
    ASSERT_NE(unBluetooth, 0u);
    SavePicture(bluetooth, "settings_bluetooth_off");
    EXPECT_EQ(CountIn(bluetooth, k_greenCheck, 8), 0u) << "no status shows while it is off";
    EXPECT_FALSE(IsChannelWindowShown());
}

TEST_F(StatusPanelSettingsWindow, TheChannelsLinkOpensTheChannelWindowOnceConnected) {
    StartWithBluetooth(true);
    Picture_t connected;
    ASSERT_TRUE(WaitFor([&] {
        if (!SendLink("statuspanel://open/settings/bluetooth"))
            return false;
        const auto shown = WaitForWindow("Bluetooth");
        connected = shown.second;
        return shown.first != 0 && CountIn(connected, k_greenCheck, 8) > 20;
    })) << "the Bluetooth page never showed the connection";
    SavePicture(connected, "settings_bluetooth_connected");

    ASSERT_TRUE(SendLink("statuspanel://open/settings/basestation/configurechannels"));
    EXPECT_TRUE(WaitFor([&] { return IsChannelWindowShown(); }))
        << "the channel window did not open";
    SavePicture(m_desktop->Grab(), "settings_channels");
}

} // namespace
