// Power management of the controller against the radio stand-in and the station simulator, on a
// system of the test's own: what the stations are told is read back from the simulator.

#include "os/timerclock.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcore/processlog.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace support;
using namespace std::chrono_literals;
using basestations::StationConfiguration_t;

const StationConfiguration_t k_station{.sName = "FSX-1A2B3C4D",
                                       .sAddress = "C0FFEE000012",
                                       .nGeneration = 2,
                                       .ulHardwareId = 0x900000F,
                                       .nChannel = 5,
                                       .nRssi = -60,
                                       .ulFirmwareVersion = 3005,
                                       .ulRadioVersion = 1005};

/// The room: the station that the test watches and three more.
std::vector<StationConfiguration_t> MakeRoom() {
    std::vector<StationConfiguration_t> room{k_station};
    for (const char* pchSuffix : {"1", "2", "3"}) {
        StationConfiguration_t station = k_station;
        station.sName = std::string("FSX-0000000") + pchSuffix;
        station.sAddress = std::string("C0FFEE00010") + pchSuffix;
        room.push_back(station);
    }
    return room;
}

class BaseStationPowerManagement : public StatusPanelSystem {
protected:
    BaseStationPowerManagement() {
        SetSetting("driver_farspire", "BaseStationRadioOverride", "external");
        SetSetting("driver_farspire", "PowerManagedBaseStations2",
                   "FSX-1A2B3C4D:BS2:1,FSX-00000001:BS2:1,FSX-00000002:BS2:1,FSX-00000003:BS2:1");
        SetSetting("driver_farspire", "InactivityTimeoutForBaseStations", 5);
        SetSetting("lumetra", "basestationPowerManagement", 2);
        // The headset that lies still goes into standby after a second.
        SetSetting("power", "standbyTimeout", 1);
    }

    void SetUp() override {
        m_simulator.emplace(MakeRoom(), ConfigPath("stations"), HomePath());
        StartSystem();
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
        // The base-station log goes beside the process log, as in the status app.
        GetProcessLog()->Open(LogPath(), "statuspanel", false, 0);
        m_pController = CQBaseStationController::Instance();
        m_pController->Init();
        ASSERT_TRUE(m_pController->SetActive(true));
    }

    int PowerState() { return m_simulator->GetStation(k_station.sName)["power_state"].asInt(); }

    bool LogHas(const std::string& sLine) {
        return ReadFile(LogPath("basestation_wireless.txt")).find(sLine) != std::string::npos;
    }

    static vr::EDeviceActivityLevel HeadsetActivity() {
        return vr::VRSystem()->GetTrackedDeviceActivityLevel(vr::k_unTrackedDeviceIndex_Hmd);
    }

    std::optional<CStationSimulator> m_simulator;
    CQBaseStationController* m_pController = nullptr;
};

TEST_F(BaseStationPowerManagement, StationsWakeAtStartSleepWhenTheHeadsetIdlesAndAtQuit) {
    ASSERT_TRUE(WaitWithEvents(
        [&] { return m_pController->GetStatus() == BluetoothControllerStatus_Connected; }));
    EXPECT_EQ(PowerState(), PowerState_On);

    // The headset is taken off and lies still; minutes of its standby pass at once on the timer
    // clock, and the stations go to sleep.
    bool bStandbySeen = false;
    QObject::connect(CQVRStatusController::Instance(),
                     &CQVRStatusController::SIG_VREvent_EnterStandbyMode,
                     [&](vr::TrackedDeviceIndex_t) { bStandbySeen = true; });
    DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 0");
    // The controller hears the event before this test does, and starts its timer then.
    ASSERT_TRUE(WaitWithEvents([&] { return bStandbySeen; }));
    ASSERT_EQ(HeadsetActivity(), vr::DeviceActivityLevel_Standby);
    os::AdvanceTimerClock(5min);
    ASSERT_TRUE(WaitWithEvents([&] { return PowerState() == PowerState_Standby; }));
    EXPECT_TRUE(WaitWithEvents(
        [&] { return LogHas("[Bluetooth Controller] System inactivity after 5 minutes."); }));
    EXPECT_TRUE(WaitWithEvents([&] {
        return LogHas("[Bluetooth Controller] Power Management: FSX-1A2B3C4D, Found In Scan, "
                      "Operation:Standby, Result:Success.");
    }));

    // Putting the headset on again wakes them.
    DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "input /proximity 1");
    ASSERT_TRUE(WaitWithEvents([&] { return PowerState() == PowerState_On; }));
    EXPECT_TRUE(LogHas("[Bluetooth Controller] System activity detected, turn on Base Stations."));

    // Quitting puts them to sleep again, and waits for the radio to say so.
    ASSERT_TRUE(
        WaitWithEvents([&] { return HeadsetActivity() != vr::DeviceActivityLevel_Standby; }));
    m_pController->Shutdown(false);
    EXPECT_EQ(PowerState(), PowerState_Standby);
    EXPECT_TRUE(LogHas("[Bluetooth Controller] Shutdown: Power managing: FSX-1A2B3C4D (BS2)"));
}

TEST_F(BaseStationPowerManagement, QuittingWithAHungRadioEndsOnceItsWaitIsOver) {
    ASSERT_TRUE(WaitWithEvents(
        [&] { return m_pController->GetStatus() == BluetoothControllerStatus_Connected; }));
    m_simulator->SetFaults([] {
        Json::Value faults;
        faults["hang"] = true;
        return faults;
    }());
    m_pController->Shutdown(false);
    // Four stations that each keep the radio waiting for its own time-out hold it longer than
    // the quit waits when standby requests were sent; the radio is cancelled then.
    EXPECT_TRUE(LogHas("[Bluetooth Controller] Shutdown: Power managing: FSX-1A2B3C4D (BS2)"));
    EXPECT_TRUE(LogHas("[Bluetooth Controller] Shutdown: Forcing timeout. (15."));
    EXPECT_TRUE(LogHas("[Bluetooth Controller] Shutdown: Completed."));
}

} // namespace
