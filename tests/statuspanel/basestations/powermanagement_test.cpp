// Power management of the controller against the radio stand-in and the station simulator, on a
// system of the test's own: what the stations are told is read back from the simulator.

#include "os/timerclock.h"
#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "teststations.h"
#include "vrcore/processlog.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace support;
using namespace std::chrono_literals;
using basestations::StationConfiguration_t;

const StationConfiguration_t k_station = MakeWatchedStation(3005);

class BaseStationPowerManagement : public StatusPanelSystem {
protected:
    BaseStationPowerManagement() {
        SetSetting("driver_farspire", "BaseStationRadioOverride", "external");
        // The simulated driver tracks the room's stations.
        SetSetting("driver_null", "baseStations", TempPath("room"));
        SetSetting("driver_farspire", "InactivityTimeoutForBaseStations", 5);
        SetSetting("lumetra", "basestationPowerManagement", 2);
        // The headset that lies still goes into standby after a second.
        SetSetting("power", "standbyTimeout", 1);
    }

    void SetUp() override {
        m_simulator.emplace(MakeRoomAround(k_station), TempPath("room"), TempPath("stations"));
        StartSystem();
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
        CQVRStatusController::Instance()->Init();
        CQVRStatusController::Instance()->StartStatusChecks();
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

    static std::string StoredList() {
        // Big enough for every list of the tests.
        char rchList[65536] = {};
        vr::VRSettings()->GetString("driver_farspire", "PowerManagedBaseStations2", rchList,
                                    sizeof(rchList));
        return rchList;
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
    ASSERT_TRUE(WaitWithEvents([&] { return PowerState() == PowerState_On; }));
    // The tracked stations are stored as managed.
    ASSERT_TRUE(WaitWithEvents([&] {
        return QString::fromStdString(StoredList()).split(',').contains("FSX-1A2B3C4D:BS2:1");
    }));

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

/// Far more stations than the 1,024 bytes that the stored list was once read into hold.
class BaseStationLongStoredList : public BaseStationPowerManagement {
protected:
    BaseStationLongStoredList() {
        QStringList entries;
        for (int n = 0; n < 300; ++n)
            entries << QString::asprintf("FSX-%08X:BS2:%d", 0x10000000 + n, n % 2);
        m_strList = entries.join(',');
        SetSetting("driver_farspire", "PowerManagedBaseStations2", m_strList.toStdString());
    }

    QString m_strList;
};

TEST_F(BaseStationLongStoredList, TheWholeListIsReadAndKept) {
    ASSERT_TRUE(WaitWithEvents([&] {
        return QString::fromStdString(StoredList()).split(',').contains("FSX-1A2B3C4D:BS2:1");
    }));
    QStringList names;
    m_pController->GetBaseStationNames(names);
    EXPECT_TRUE(names.contains("FSX-1000012B")) << names.size();
    // The stored stations come back as they were, beside the tracked ones.
    const QStringList stored = QString::fromStdString(StoredList()).split(',');
    for (const QString& strEntry : m_strList.split(','))
        EXPECT_TRUE(stored.contains(strEntry)) << strEntry.toStdString();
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
