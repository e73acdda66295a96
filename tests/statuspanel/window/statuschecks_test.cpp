#include "os/process.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

namespace {

using namespace support;

constexpr uint32_t k_unStation = 0x1A2B3C4D;

/// The status app's checks against a system whose headset the base stations track.
class StatusCheckSystem : public StatusPanelSystem {
protected:
    StatusCheckSystem() { SetSetting("driver_null", "farspireTracking", true); }

    void TearDown() override {
        CQVRStatusController::Instance()->Shutdown();
        CQVRController::Instance()->Disconnect(true);
    }

    CQVRStatusController* StartStatus() {
        Application();
        EXPECT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        pStatus->Init();
        pStatus->StartStatusChecks();
        EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
        return pStatus;
    }

    std::string RaiseFarspireEvent(uint32_t unType, uint32_t unStation) {
        return DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "farspire_event " +
                                                                std::to_string(unType) + " " +
                                                                std::to_string(unStation));
    }
};

TEST_F(StatusCheckSystem, AStationFaultBlocksTheSystemUntilItExpires) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    std::vector<std::pair<int, uint32_t>> events;
    QObject::connect(pStatus, &CQVRStatusController::SIG_VREvent_Farspire_Event,
                     [&](int nType, uint32_t unStation) { events.emplace_back(nType, unStation); });

    ASSERT_EQ(RaiseFarspireEvent(Farspire_BasestationInternalFault_01, k_unStation), "ok");
    CQVRSystemStatus* pSystem = pStatus->GetSystemStatus();
    ASSERT_TRUE(WaitWithEvents([&] { return pSystem->GetStateCode() == Error_FarspireEvent; }));
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_NotReady);
    EXPECT_EQ(pSystem->GetFarspireEvent(), Farspire_BasestationInternalFault_01);
    EXPECT_EQ(events, (std::vector<std::pair<int, uint32_t>>{
                          {Farspire_BasestationInternalFault_01, k_unStation}}));
    // Kept for the system and for the station that it names.
    EXPECT_TRUE(pStatus->HasFarspireEvents(0));
    EXPECT_TRUE(pStatus->HasFarspireEvents(k_unStation));

    // Other processes saw the state change, then the state come back after the event's time.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return vr::VRControlPanel()->GetTrackingStateValue() == vr::VRState_NotReady; }));
    EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
    EXPECT_FALSE(pStatus->HasFarspireEvents(0));
}

TEST_F(StatusCheckSystem, WarningEventsRaiseTheirWarningsAndNameTheirStation) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    CLogCapture log;

    ASSERT_EQ(RaiseFarspireEvent(Farspire_BasestationSingleLaserFailed, k_unStation), "ok");
    ASSERT_EQ(RaiseFarspireEvent(Farspire_BasestationsSyncOnBeamChannelConflict, 4), "ok");
    ASSERT_EQ(RaiseFarspireEvent(Farspire_Optical_Basestation_Sync_Warning, 0), "ok");
    EXPECT_TRUE(WaitWithEvents([&] {
        return pStatus->IsDismissableWarningActive(
            DismissableWarning_BasestationsSyncOnBeamChannelConflict);
    }));
    // Channels are counted from 1 for the user.
    EXPECT_EQ(pStatus->GetDismissableWarningArguments(
                  DismissableWarning_BasestationsSyncOnBeamChannelConflict),
              QStringList{"5"});
    EXPECT_TRUE(WaitWithEvents([&] {
        return pStatus->IsDismissableWarningActive(
            DismissableWarning_OpticalBasestationSyncWarning);
    }));
    EXPECT_TRUE(WaitWithEvents([&] {
        return log.Contains("[PROBLEM] Basestation 0X1A2B3C4D sending strong signals from one "
                            "laser and not the other.");
    }));
    // Warnings do not block.
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_Ready);

    // Events end with their time, and all at once when the system asks.
    pStatus->EmitResetFarspireEvents();
    EXPECT_FALSE(pStatus->HasFarspireEvents(0));
    EXPECT_FALSE(pStatus->HasFarspireEvents(k_unStation));
}

TEST_F(StatusCheckSystem, AKilledCompositorMakesTheSystemNotReady) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    ASSERT_EQ(compositors.size(), 1u);
    ASSERT_TRUE(os::CProcess::Open(compositors[0])->Signal(os::ESignal::Kill));

    CQVRSystemStatus* pSystem = pStatus->GetSystemStatus();
    ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_NotReady; }));
    EXPECT_TRUE(pSystem->GetStateCode() == Error_NoCompositorAvailable ||
                pSystem->GetStateCode() == Error_CompositorNotRunning)
        << pSystem->GetStateCode();
    EXPECT_EQ(pStatus->GetProcessCount("scenemixer.exe", true), 0);
}

} // namespace
