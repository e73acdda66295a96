// The status window's device buttons across real processes: each device of the simulated system
// shows the picture that its driver names for the state it is in, a low battery shows as its own
// state, the pointer over a button opens that device's popover, and a compositor that dies makes
// the system not ready and raises the status alert with the error's code until a restart. Base
// stations stand by with the system and show it.

#include "desktopicon.h"
#include "desktopstatuspanel.h"

#include "support/basestations/stationsimulator.h"

#include "os/process.h"
#include "os/timerclock.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "vrcore/json.h"

#include <algorithm>
#include <csignal>

namespace {

using namespace support;

/// The status alert's background in the style sheets, and the popover's.
constexpr Rgba_t k_alertBackground{0x4f, 0x2d, 0x33, 255};
constexpr Rgba_t k_popoverBackground{38, 38, 38, 255};
/// The colour of the alert's links, which the underline has throughout.
constexpr Rgba_t k_alertLink{0xff, 0xb3, 0xbd, 255};

/// Our own system's processes of that name, found by the run folder they were started in.
std::vector<uint32_t> FindOwnProcesses(const CPrivateFolders& folders, std::string_view svName) {
    std::vector<uint32_t> own;
    const std::string sRunFolder = "LUMETRA_RUN_DIR=" + folders.RunPath();
    for (const uint32_t unPid : os::FindProcessesByName(svName)) {
        const std::string sEnvironment = ReadFile("/proc/" + std::to_string(unPid) + "/environ");
        for (size_t unAt = 0; unAt < sEnvironment.size();) {
            const size_t unEnd = sEnvironment.find('\0', unAt);
            if (sEnvironment.compare(unAt, unEnd - unAt, sRunFolder) == 0)
                own.push_back(unPid);
            if (unEnd == std::string::npos)
                break;
            unAt = unEnd + 1;
        }
    }
    return own;
}

class StatusPanelDeviceButtons : public StatusPanelOnADesktop {
protected:
    /// The right controller's device index, as the driver answers a request to it.
    static std::optional<uint32_t> FindRightController(CServerConnection& server) {
        for (uint32_t unDevice = 1; unDevice < 8; ++unDevice) {
            // Only the controllers take a battery level; the right one was added second.
            if (server.DebugRequest(unDevice, "battery 1") == "ok" &&
                server.DebugRequest(unDevice + 1, "battery 1") == "ok")
                return unDevice + 1;
        }
        return std::nullopt;
    }

    /// The near and the far station, with the firmware that the manifest offers, so that nothing
    /// raises their alert; the settings that put them in the room, beside those given, are
    /// written. The stations, in the order of the room.
    std::vector<basestations::StationConfiguration_t>
    WriteRoomOfTwoUpToDateStations(Json::Value settings = Json::objectValue) {
        std::vector<basestations::StationConfiguration_t> stations{k_nearStation, k_farStation};
        for (basestations::StationConfiguration_t& station : stations)
            station.ulFirmwareVersion = 3005;
        WriteStationConfiguration(m_folders.TempPath("room"), stations);
        settings["driver_null"]["baseStations"] = m_folders.TempPath("room");
        WriteSettings(settings);
        return stations;
    }

    /// The desktop once it shows the status alert; a failure when it did not.
    Picture_t WaitForAlert() {
        Picture_t desktop;
        EXPECT_TRUE(WaitFor([&] {
            desktop = m_desktop->Grab();
            return CentreOf(desktop, k_alertBackground).has_value();
        })) << "no status alert showed";
        return desktop;
    }

    /// A system whose only driver is switched off, so that no headset is ever found; with a
    /// model, one was found on an earlier run. Waits until the status app has seen the error.
    void StartWithoutHeadset(const char* pchLastKnownModel) {
        Json::Value settings;
        settings["driver_null"]["enable"] = false;
        if (pchLastKnownModel) {
            settings["LastKnown"]["HMDManufacturer"] = "Lumetra";
            settings["LastKnown"]["HMDModel"] = pchLastKnownModel;
        }
        WriteSettings(settings);
        m_statusPanel.emplace(Start({"-nokillprocess"}));
        ASSERT_TRUE(WaitForLog("VR_Init failed with VRInitError_Init_HmdNotFound"));
    }
};

TEST_F(StatusPanelDeviceButtons, EachDeviceShowsItsDriversPictureAndALowBatteryItsOwn) {
    StartStatusPanel();
    Picture_t desktop;
    const Icon_t headset("null_headset_ready.png");
    const Icon_t left("null_left_controller_ready.png");
    const Icon_t right("null_right_controller_ready.png");
    const auto headsetAt = WaitForIcon(*m_desktop, headset, &desktop);
    const auto leftAt = WaitForIcon(*m_desktop, left);
    const auto rightAt = WaitForIcon(*m_desktop, right, &desktop);
    SavePicture(desktop, "statuswindow_devices");
    ASSERT_TRUE(headsetAt && leftAt && rightAt) << "not every device shows its picture";
    // Headset, then the left hand's placeholder, then the right hand's, in one row.
    EXPECT_LT(headsetAt->first, leftAt->first);
    EXPECT_LT(leftAt->first, rightAt->first);
    EXPECT_EQ(leftAt->second, rightAt->second);

    CServerConnection server;
    const std::optional<uint32_t> unRight = FindRightController(server);
    ASSERT_TRUE(unRight);
    const struct {
        const char* pchLevel;
        const char* pchIcon;
    } levels[] = {
        {"0.14", "null_right_controller_ready_low.png"},
        {"0.15", "null_right_controller_ready.png"},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.pchLevel);
        ASSERT_EQ(server.DebugRequest(*unRight, std::string("battery ") + level.pchLevel), "ok");
        const auto at = WaitForIcon(*m_desktop, Icon_t(level.pchIcon), &desktop);
        EXPECT_EQ(at, rightAt) << "the right hand's button does not show " << level.pchIcon;
        SavePicture(desktop, std::string("statuswindow_battery_") + level.pchLevel);
    }

    // The window stands at the top of the screen: the popover opens below it, and its battery
    // shows the picture for a level from 0.3 up to 0.6, without a percentage.
    ASSERT_EQ(server.DebugRequest(*unRight, "battery 0.579"), "ok");
    m_desktop->MovePointer(static_cast<int32_t>(rightAt->first + 32),
                           static_cast<int32_t>(rightAt->second + 32));
    const Icon_t battery = Icon_t::OfStatusApp("battery_2.png");
    std::optional<std::pair<uint32_t, uint32_t>> batteryAt;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        batteryAt = battery.FindIn(desktop);
        return CentreOf(desktop, k_popoverBackground, rightAt->second + 64) && batteryAt;
    })) << "no popover with the battery's picture opened below the window";
    EXPECT_GT(batteryAt.value_or(std::pair{0u, 0u}).second, rightAt->second + 64);
    SavePicture(desktop, "statuswindow_popover");

    // A right click on the headset's button opens the headset's menu below the pointer.
    const std::optional<Picture_t> menu = OpenDeviceMenu(*m_desktop, *headsetAt);
    ASSERT_TRUE(menu) << "the device's menu did not open";
    SavePicture(*menu, "statuswindow_device_menu");
}

TEST_F(StatusPanelDeviceButtons, EightDevicesMakeARowOfSevenAndOneBelowTheFirst) {
    // Headset, two controllers and five stations, which show the system's alert picture, since
    // the driver names none of its own for them and newer firmware waits for them.
    std::vector<basestations::StationConfiguration_t> stations = MakeRoomAround(k_nearStation);
    stations.push_back(k_farStation);
    WriteStationConfiguration(m_folders.TempPath("room"), stations);
    Json::Value settings;
    settings["driver_null"]["baseStations"] = m_folders.TempPath("room");
    WriteSettings(settings);
    StartStatusPanel();
    const auto headsetAt = WaitForIcon(*m_desktop, Icon_t("null_headset_ready.png"));
    const auto leftAt = WaitForIcon(*m_desktop, Icon_t("null_left_controller_ready.png"));
    ASSERT_TRUE(headsetAt && leftAt);
    const Icon_t station = Icon_t::OfSystem("device_alert.svg");
    std::vector<std::pair<uint32_t, uint32_t>> stationsAt;
    Picture_t desktop;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        stationsAt = station.FindAllIn(desktop);
        return stationsAt.size() == stations.size();
    })) << stationsAt.size()
        << " stations show";
    SavePicture(desktop, "statuswindow_eight_devices");
    ASSERT_EQ(stationsAt.size(), stations.size());
    // Columns three to six of the first row, then column zero of the second.
    const uint32_t unColumn = stationsAt[1].first - stationsAt[0].first;
    for (size_t unStation = 0; unStation < 4; ++unStation) {
        EXPECT_EQ(stationsAt[unStation].second, stationsAt[0].second);
        EXPECT_EQ(stationsAt[unStation].first, stationsAt[0].first + unStation * unColumn);
    }
    EXPECT_GT(stationsAt[4].second, headsetAt->second);
    EXPECT_EQ(stationsAt[4].first, stationsAt[0].first - 3 * unColumn) << "not in the first column";
    EXPECT_GT(leftAt->first, headsetAt->first);
}

TEST_F(StatusPanelDeviceButtons, StationsShowTheSystemsPictureOfTheirStateInColour) {
    WriteRoomOfTwoUpToDateStations();
    StartStatusPanel();

    const Icon_t ready = Icon_t::OfSystem("device_ready.svg");
    Picture_t desktop;
    std::vector<std::pair<uint32_t, uint32_t>> readyAt;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        readyAt = ready.FindAllIn(desktop);
        return readyAt.size() == 2;
    })) << readyAt.size()
        << " stations show the ready picture";
    SavePicture(desktop, "statuswindow_stations");
    ASSERT_EQ(readyAt.size(), 2u);
    EXPECT_EQ(readyAt[0].second, readyAt[1].second) << "the stations are not in one row";
    EXPECT_EQ(Icon_t::OfStatusApp("placeholder_base_status.png").FindIn(desktop), std::nullopt)
        << "a station shows its grey placeholder";
    EXPECT_EQ(CountInLog("Could not read icon"), 0u);
}

TEST_F(StatusPanelDeviceButtons, StationsStandByWithTheSystemAndShowItUntilTheHeadsetIsOnAgain) {
    Json::Value settings;
    settings["power"]["standbyTimeout"] = 1;
    const auto stations = WriteRoomOfTwoUpToDateStations(settings);
    StartStatusPanel();
    const Icon_t ready = Icon_t::OfSystem("device_ready.svg");
    const Icon_t standby = Icon_t::OfSystem("device_standby.svg");
    Picture_t desktop;
    const auto waitForStations = [&](const Icon_t& icon, auto&& passTime) {
        return WaitFor([&] {
            passTime();
            desktop = m_desktop->Grab();
            return icon.FindAllIn(desktop).size() == stations.size();
        });
    };
    ASSERT_TRUE(waitForStations(ready, [] {})) << "the stations do not show ready";
    SavePicture(desktop, "statuswindow_stations_ready");

    // The headset is taken off and lies still; the idle time passes at once on the system's
    // timer clock. The system stands by, and the stations with it.
    CServerConnection server;
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0"));
    EXPECT_TRUE(waitForStations(standby, [] { os::AdvanceTimerClock(std::chrono::seconds(5)); }))
        << standby.FindAllIn(desktop).size() << " stations show standby";
    SavePicture(desktop, "statuswindow_stations_standby");
    EXPECT_TRUE(ready.FindAllIn(desktop).empty());

    // Put on again, the headset wakes the system, and the stations are ready again.
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 1"));
    EXPECT_TRUE(waitForStations(ready, [] {})) << "the stations stayed in standby";
    SavePicture(desktop, "statuswindow_stations_awake");
    EXPECT_TRUE(standby.FindAllIn(desktop).empty());
}

TEST_F(StatusPanelDeviceButtons, AKilledCompositorIsReplacedAndTheWindowShowsTheHeadsetReadyAgain) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForIcon(*m_desktop, Icon_t("null_headset_ready.png")));
    const std::vector<uint32_t> compositors = FindOwnProcesses(m_folders, "scenemixer");
    ASSERT_FALSE(compositors.empty()) << "the system's compositor was not found";
    for (const uint32_t unPid : compositors)
        kill(static_cast<pid_t>(unPid), SIGKILL);

    // The system's own processes start another as the first one came, and the window shows it
    // Ready with no restart of the system and no alert left.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<uint32_t> now = FindOwnProcesses(m_folders, "scenemixer");
        return !now.empty() && std::ranges::none_of(now, [&](uint32_t unPid) {
            return std::ranges::find(compositors, unPid) != compositors.end();
        });
    })) << "no new compositor came up";
    const Icon_t headset("null_headset_ready.png");
    Picture_t desktop;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        return headset.FindIn(desktop) && !CentreOf(desktop, k_alertBackground);
    })) << "the status window does not show the headset ready without an alert";
    SavePicture(desktop, "statuswindow_compositor_back");
    EXPECT_FALSE(m_statusPanel->HasExited());
}

TEST_F(StatusPanelDeviceButtons, AStationFaultFromTheDriverRaisesTheAlertUntilTheEventExpires) {
    Json::Value settings;
    settings["driver_null"]["farspireTracking"] = true;
    WriteSettings(settings);
    StartStatusPanel();
    ASSERT_TRUE(WaitForIcon(*m_desktop, Icon_t("null_headset_ready.png")));
    const std::string k_sReady = "to 'LumetraSystemState_Ready'.";
    const size_t unReadyBefore = CountInLog(k_sReady);

    // An internal fault of the station FSX-1A2B3C4D, as the tracking system reports it.
    CServerConnection server;
    ASSERT_EQ(server.DebugRequest(0, "farspire_event 10008 " + std::to_string(0x1A2B3C4D)), "ok");
    EXPECT_TRUE(WaitForLog("to 'LumetraSystemState_NotReady'."));
    const Picture_t desktop = WaitForAlert();
    SavePicture(desktop, "statuswindow_alert_station_fault");
    EXPECT_TRUE(WaitForLog("(10008)\n"));

    // Nothing repeats the event: once its time is over the system is ready and the alert goes.
    EXPECT_TRUE(WaitFor([&] { return CountInLog(k_sReady) > unReadyBefore; }));
    EXPECT_TRUE(WaitFor([&] { return !CentreOf(m_desktop->Grab(), k_alertBackground); }))
        << "the alert stayed after the event expired";
}

TEST_F(StatusPanelDeviceButtons, AMissingHeadsetOnceKnownShowsItsInitErrorInTheAlert) {
    StartStatusPanel();
    ASSERT_TRUE(WaitForIcon(*m_desktop, Icon_t("null_headset_ready.png")));
    // The headset that the system knows from before is not found.
    ASSERT_TRUE(SendLink("statuspanel://test_error/HmdNotFound"));
    ASSERT_TRUE(WaitForLog("[Status Alert] "));
    const Picture_t desktop = WaitForAlert();
    SavePicture(desktop, "statuswindow_alert_no_headset");
    EXPECT_GE(CountInLog("(108)\n"), 1u);

    ASSERT_TRUE(SendLink("statuspanel://test_error/None"));
    EXPECT_TRUE(WaitFor([&] { return !CentreOf(m_desktop->Grab(), k_alertBackground); }))
        << "the alert stayed after the headset came back";
}

TEST_F(StatusPanelDeviceButtons, WithoutAHeadsetEverSeenTheWindowWelcomesAndRaisesNoAlert) {
    StartWithoutHeadset(nullptr);
    // Not ready, the window would show the alert for the missing headset by now; it welcomes.
    // The alert hangs below the window, under the rows of the tray's icon, which has its colour.
    ASSERT_TRUE(WaitForLog("to 'LumetraSystemState_NotReady'."));
    constexpr uint32_t k_unBelowTray = 32;
    Picture_t desktop;
    const bool bAlert = WaitFor(
        [&] {
            desktop = m_desktop->Grab();
            return CentreOf(desktop, k_alertBackground, k_unBelowTray).has_value();
        },
        os::CDeadline(std::chrono::seconds(3)));
    SavePicture(desktop, "statuswindow_welcome");
    EXPECT_FALSE(bAlert) << "a status alert showed for a headset that was never there";
    // Entries that the alert drops, such as one made before the runtime answered, are logged too.
    EXPECT_EQ(CountInLog("[Status Alert] "), CountInLog("[Status Alert] Invalid Entry"));
}

TEST_F(StatusPanelDeviceButtons, AHeadsetKnownFromBeforeThatIsMissingRaisesTheAlertWithItsCode) {
    StartWithoutHeadset("Simulated Headset");
    ASSERT_TRUE(WaitForLog("(108)\n"));
    const Picture_t desktop = WaitForAlert();
    SavePicture(desktop, "statuswindow_alert_known_headset_missing");
}

} // namespace
