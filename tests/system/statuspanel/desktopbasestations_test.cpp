// The status app as a user runs it drives the room's base stations through the radio stand-in:
// it wakes them at its start, puts them to sleep when the headset has lain still for the idle
// time and when it quits. A link box whose Bluetooth driver is missing or too old asks for it.

#include "desktopstationroom.h"

#include "os/timerclock.h"
#include "support/basestations/stationsimulator.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "tandril/basestationwireless.h"
#include "vrcore/json.h"

#include <chrono>

namespace {

using namespace support;
using namespace std::chrono_literals;
using basestations::StationConfiguration_t;

class StatusPanelBaseStations : public StatusPanelInAStationRoom {
protected:
    void SetUp() override {
        StatusPanelOnADesktop::SetUp();
        if (IsSkipped())
            return;
        OpenStationRoom(IdlingRoomSettings(), MakeRoomAround(k_nearStation));
    }

    int PowerState() { return m_simulator->GetStation(k_nearStation.sName)["power_state"].asInt(); }

    [[nodiscard]] bool WaitForStationLog(std::string_view svText) const {
        return m_folders.WaitForLog("basestation_wireless.txt", svText);
    }

    std::string StoredList() const {
        Json::Value settings;
        Json_ReadFile(m_folders.ConfigPath("lumetra.vrsettings"), settings);
        return settings["driver_farspire"]["PowerManagedBaseStations2"].asString();
    }
};

TEST_F(StatusPanelBaseStations,
       StationsWakeAtStartSleepWhenTheHeadsetIdlesWakeWithItAndSleepAtQuit) {
    StartStatusPanel();
    ASSERT_TRUE(WaitFor([&] { return PowerState() == PowerState_On; }))
        << "the stations were not woken at the start";
    EXPECT_TRUE(WaitFor([&] {
        return ("," + StoredList() + ",").find(",FSX-1A2B3C4D:BS2:1,") != std::string::npos;
    })) << StoredList();

    // The headset is taken off and lies still; the idle minutes pass at once on the system's
    // timer clock, each time again until the status app has heard of the standby and slept them.
    CServerConnection server;
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0"));
    ASSERT_TRUE(WaitFor([&] {
        os::AdvanceTimerClock(5min);
        return PowerState() == PowerState_Standby;
    })) << "the stations stayed awake while the headset idled";
    EXPECT_TRUE(WaitForStationLog("[Bluetooth Controller] System inactivity after 5 minutes."));
    EXPECT_TRUE(WaitForStationLog("[Bluetooth Controller] Power Management: FSX-1A2B3C4D, Found "
                                  "In Scan, Operation:Standby, Result:Success."));

    // Putting the headset on again wakes them.
    ASSERT_TRUE(server.DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 1"));
    ASSERT_TRUE(WaitFor([&] { return PowerState() == PowerState_On; }));
    EXPECT_TRUE(WaitForStationLog(
        "[Bluetooth Controller] System activity detected, turn on Base Stations."));

    Quit();
    EXPECT_EQ(PowerState(), PowerState_Standby) << "the stations were left awake at the quit";
    EXPECT_TRUE(WaitForStationLog("[Bluetooth Controller] Shutdown: Power managing: FSX-1A2B3C4D"));
}

TEST_F(StatusPanelBaseStations, QuittingWithAHungRadioEndsOnceItsWaitIsOver) {
    StartStatusPanel();
    ASSERT_TRUE(WaitFor([&] { return PowerState() == PowerState_On; }));
    ASSERT_TRUE(WaitForStationLog("Power Management: FSX-1A2B3C4D"));
    Json::Value faults;
    faults["hang"] = true;
    m_simulator->SetFaults(faults);
    Quit();
    const std::string sLog = ReadFile(m_folders.LogPath("basestation_wireless.txt"));
    EXPECT_NE(sLog.find("[Bluetooth Controller] Shutdown: Forcing timeout. (15."),
              std::string::npos)
        << sLog;
    EXPECT_NE(sLog.find("[Bluetooth Controller] Shutdown: Completed."), std::string::npos);
}

/// The warnings' frame in the style sheets.
constexpr Rgba_t k_warningBackground{0x33, 0x40, 0x4f, 255};

/// The link box's Bluetooth driver as the link program finds it, and the warning it brings.
struct LinkBoxDriverCase_t {
    const char* pchDriverVersion;
    const char* pchWarning;
};

class StatusPanelLinkBoxDriver : public StatusPanelInAStationRoom,
                                 public ::testing::WithParamInterface<LinkBoxDriverCase_t> {};

TEST_P(StatusPanelLinkBoxDriver, ALinkBoxWithoutAFitDriverWarnsOfIt) {
    OpenRoomOverRadio("linkbox", k_nearStation);
    Json::Value link;
    link["driverVersion"] = GetParam().pchDriverVersion;
    WriteFile(m_folders.TempPath("runtime/tools/farspire/bin/linux64/dezedozu-sim.json"),
              Json_ToStyledString(link));
    StartStatusPanel();
    EXPECT_TRUE(WaitForLog(std::string("[Dismissable Warning Added] ") + GetParam().pchWarning));
    Picture_t desktop;
    EXPECT_TRUE(WaitFor([&] {
        desktop = m_desktop->Grab();
        return CentreOf(desktop, k_warningBackground).has_value();
    })) << "the window shows no warning";
    SavePicture(desktop, std::string("status_linkbox_driver_") + GetParam().pchDriverVersion);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, StatusPanelLinkBoxDriver,
    ::testing::Values(LinkBoxDriverCase_t{"0.0.0.0", "A Bluetooth driver needs to be installed"},
                      LinkBoxDriverCase_t{"12.0.1.900", "The Bluetooth driver needs an update"}),
    [](const auto& info) { return info.param.pchDriverVersion[0] == '0' ? "Missing" : "Old"; });

} // namespace
