/*
 * Runs the status controller inside the test's process and expects the states, warnings, signals
 * and log lines that it makes of a given condition. The system fixtures start a private system,
 * then the controller, then cause the condition; results that come through the event loop are
 * awaited with WaitWithEvents. MachineCheck starts no system and lets the controller look at files
 * in a temporary directory instead. The controllers are single instances for the whole process, so
 * StatusAppSystem shuts them down after a test, and a test that runs several systems has to do so
 * between them.
 */
#include "os/process.h"
#include "os/usb.h"
#include "outside/servicemanager.h"
#include "statusappsystem.h"
#include "support/logcapture.h"
#include "support/system/servicesupervisor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcore/timer.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace {

using namespace support;

// In decimal this is 439041101, the form in which the debug request carries it; the log shows it
// in hex.
constexpr uint32_t k_unStation = 0x1A2B3C4D;

/// The status app's checks against a system whose headset the base stations track.
class StatusCheckSystem : public StatusAppSystem {
protected:
    // Done in the constructor, so the setting is in place before a test's body calls StartSystem.
    StatusCheckSystem() { SetSetting("driver_null", "farspireTracking", true); }

    /// Once the system is ready.
    CQVRStatusController* StartStatus() {
        // The base's version returns once the checks are started, without waiting for a state. It
        // is hidden here, not overridden, so the fixture's own type decides which of the two a
        // test gets.
        CQVRStatusController* pStatus = StatusAppSystem::StartStatus();
        EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
        return pStatus;
    }

    // Sends the event as text to the headset's device: type 3 for station 4 would become
    // "farspire_event 3 4". The reply is handed back, and callers expect "ok".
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
    // Made before the events are raised, so that the problem line cannot be logged ahead of the
    // capture.
    CLogCapture log;

    ASSERT_EQ(RaiseFarspireEvent(Farspire_BasestationSingleLaserFailed, k_unStation), "ok");
    // The second number is a channel here and not a station: 4 comes out as the warning's argument
    // "5".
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
    // No events are run after the reset, so it has to have dropped the events of the system and of
    // the station before it returned.
    EXPECT_FALSE(pStatus->HasFarspireEvents(0));
    EXPECT_FALSE(pStatus->HasFarspireEvents(k_unStation));
}

TEST_F(StatusCheckSystem, AnotherClientIsToldOfTheReadyStateOnce) {
    StartSystem();
    CChildProcess monitor = StartProgram({RuntimePath("bin/linux64/hubctl"), "--showevents"});
    // The monitor has to be listening before the status app starts, or it could miss the one
    // announcement and the count would be 0.
    ASSERT_TRUE(monitor.WaitForLine("Showing events"));
    CQVRStatusController* pStatus = StartStatus();
    // Checks that find the same state tell nobody again.
    for (int i = 0; i < 5; ++i)
        pStatus->OnCheckStatusNow();
    // The monitor ends with the system, when all that it printed is out.
    StopServer();
    const std::string sEvents = monitor.ReadAll();
    // The blank after the 3 keeps a longer number such as 30 from matching.
    const std::regex k_ready(R"(VREvent_StatusUpdate from 0 data +3 )");
    // An iterator made without arguments marks the end, so the distance is the number of matches.
    const auto nReady = std::distance(std::sregex_iterator(sEvents.begin(), sEvents.end(), k_ready),
                                      std::sregex_iterator());
    EXPECT_EQ(nReady, 1) << sEvents;
}

// The status app's own connection starts the compositor that takes the killed one's place, and
// the status is ready again once it runs.
TEST_F(StatusCheckSystem, AKilledCompositorIsStartedAgainAndTheSystemIsReadyWithIt) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    // Entry 0 is used next, and the wait below expects a single compositor again.
    ASSERT_EQ(compositors.size(), 1u);
    ASSERT_TRUE(os::CProcess::Open(compositors[0])->Signal(os::ESignal::Kill));

    // All of this has to hold at the same moment: one compositor, with another process id than the
    // killed one's, and the ready state. The state alone could still be the one from before the
    // kill.
    ASSERT_TRUE(WaitWithEvents([&] {
        const std::vector<uint32_t> now = os::FindProcessesByName("scenemixer");
        return now.size() == 1 && now[0] != compositors[0] &&
               pStatus->GetSystemState() == vr::VRState_Ready;
    }));
    // Programs are asked for by a name with ".exe", though the process itself is found as
    // "scenemixer".
    EXPECT_EQ(pStatus->GetProcessCount("scenemixer.exe", true), 1);
}

/// A base station at a place in the room, as the tracking system would publish it.
void PlaceBaseStation(CServerConnection& server, vr::TrackedDeviceIndex_t unDevice,
                      vr::HmdVector3d_t vPosition) {
    // Held until the function returns, so that whoever takes the lock next finds class, connection
    // and sample changed together.
    const auto tracking = server.LockTracking();
    // Starts from the headset's current sample, so the fields that are not set below hold values
    // from a running system.
    PoseSample_t sample = tracking->currentSamples[vr::k_unTrackedDeviceIndex_Hmd];
    sample.nReceivedTicks = os::GetTicks();
    sample.vPosition = vPosition;
    sample.vVelocity = sample.vAngularVelocity = {};
    sample.vAcceleration = sample.vAngularAcceleration = {};
    sample.bPoseValid = true;
    sample.eResult = vr::TrackingResult_Running_OK;
    tracking->devices[unDevice].eClass = vr::TrackedDeviceClass_TrackingReference;
    tracking->devices[unDevice].bConnected = true;
    tracking->PublishSample(unDevice, sample);
}

TEST_F(StatusCheckSystem, StationsTooFarApartAreToldOnceAndTheDismissalIsStored) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    CLogCapture log;
    // The two places differ only in x, from -3 to 3, which makes the 6 metres of the expected
    // line.
    PlaceBaseStation(Server(), 10, {{-3, 2, -1}});
    PlaceBaseStation(Server(), 11, {{3, 2, -1}});
    pStatus->CheckPlayAreaUniverse();
    ASSERT_TRUE(pStatus->IsUniverseKnown());

    constexpr char k_szLine[] = "[System] Distance between basestations is 6.000000 meters.";
    ASSERT_TRUE(WaitWithEvents([&] { return log.Contains(k_szLine); })) << log.Text();
    EXPECT_EQ(pStatus->GetBaseStationIndices(), QVector<int>({10, 11}));
    EXPECT_TRUE(pStatus->AreBaseStationsTooFarApart());
    EXPECT_TRUE(pStatus->IsDismissableWarningActive(DismissableWarning_BasestationsTooFarApart));

    // Judged once per process, on the eleventh check that saw both.
    for (int i = 0; i < 3; ++i)
        pStatus->OnCheckStatusNow();
    const std::string sText = log.Text();
    // The first and the last find agree, so the line is there once; that it is there at all was
    // asserted above.
    EXPECT_EQ(sText.find(k_szLine), sText.rfind(k_szLine));

    // With false as the second argument the dismissal goes into the settings under the warning's
    // name, where the last check reads it back.
    pStatus->DismissWarning(DismissableWarning_BasestationsTooFarApart, false);
    EXPECT_FALSE(pStatus->IsDismissableWarningActive(DismissableWarning_BasestationsTooFarApart));
    EXPECT_TRUE(vr::VRSettings()->GetBool("DismissedWarnings",
                                          "DismissableWarning_BasestationsTooFarApart"));
}

TEST_F(StatusCheckSystem, TheOpenXRPromptAsksWhileNoRuntimeIsActiveUntilDismissed) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    pStatus->CheckOpenXRRuntimePrompt();
    EXPECT_TRUE(pStatus->IsDismissableWarningActive(DismissableWarning_OpenXRDefaultRuntimePrompt));
    EXPECT_EQ(
        pStatus->GetDismissableWarningArguments(DismissableWarning_OpenXRDefaultRuntimePrompt),
        QStringList{"Warning_OpenXRDefaultRuntimePrompt_NotSet"});

    // Dismissed for good, it asks no more.
    pStatus->DismissWarning(DismissableWarning_OpenXRDefaultRuntimePrompt, false);
    // Captured from here on, so the line can only come from a check after the dismissal.
    CLogCapture log;
    pStatus->CheckOpenXRRuntimePrompt();
    EXPECT_FALSE(
        pStatus->IsDismissableWarningActive(DismissableWarning_OpenXRDefaultRuntimePrompt));
    EXPECT_TRUE(log.Contains("Skipping OpenXR prompt because it's been dismissed"));
}

TEST_F(StatusCheckSystem, ADevicesShownStateFollowsItsWarningsAndAStationNeverSearches) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    // Hides the constant of the same name above: here it is a device index and not a station's
    // number.
    constexpr vr::TrackedDeviceIndex_t k_unStation = 10;
    PlaceBaseStation(Server(), k_unStation, {{0, 2, -1}});
    // The wait runs the checks itself, because the station has a status object only after a check
    // has found the device.
    ASSERT_TRUE(WaitWithEvents([&] {
        pStatus->OnCheckStatusNow();
        return pStatus->GetTrackedObjectStatus(k_unStation) != nullptr;
    }));
    struct Case_t {
        uint64_t ulWarnings;
        vr::EVRState eDevice;
        vr::EVRState eStation;
    };
    constexpr uint64_t k_ulNoPose = StatusWarning_TrackingDevice_NoPose;
    constexpr uint64_t k_ulFirmware = StatusWarning_TrackingDevice_FirmwareUpdateNeeded;
    // Each row holds the warnings, the headset's state and the station's state. A missing pose
    // makes the headset search but leaves the station ready, and the firmware warning adds the
    // alert to both: with the two bits together the headset is SearchingWithAlert and the station
    // ReadyWithAlert.
    const Case_t k_cases[] = {
        {0, vr::VRState_Ready, vr::VRState_Ready},
        {k_ulNoPose, vr::VRState_Searching, vr::VRState_Ready},
        {k_ulNoPose | k_ulFirmware, vr::VRState_SearchingWithAlert, vr::VRState_ReadyWithAlert},
        {k_ulFirmware, vr::VRState_ReadyWithAlert, vr::VRState_ReadyWithAlert},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.ulWarnings);
        for (const auto& [unDevice, eExpected] :
             {std::pair{vr::k_unTrackedDeviceIndex_Hmd, test.eDevice},
              std::pair{k_unStation, test.eStation}}) {
            CQVRTrackedObjectStatus* pObject = pStatus->GetTrackedObjectStatus(unDevice);
            ASSERT_NE(pObject, nullptr);
            // Each bit is either set or cleared, since the objects keep their warnings from row to
            // row: the last row has to lose the missing pose that the third one added.
            for (const uint64_t ulBit : {k_ulNoPose, k_ulFirmware}) {
                if (test.ulWarnings & ulBit)
                    pObject->AddWarning(static_cast<int32_t>(ulBit));
                else
                    pObject->RemoveWarning(static_cast<int32_t>(ulBit));
            }
            EXPECT_EQ(pObject->GetVRState(), eExpected) << unDevice;
        }
    }
    EXPECT_EQ(pStatus->GetTrackedObjectStatus(k_unStation)->GetDeviceClass(),
              vr::TrackedDeviceClass_TrackingReference);
    // An index without a device to it gives null, so callers have to test the result before they
    // use it.
    EXPECT_EQ(pStatus->GetTrackedObjectStatus(-1), nullptr);
    EXPECT_EQ(pStatus->GetTrackedObjectStatus(64), nullptr);
}

TEST_F(StatusCheckSystem, AStateIsAnnouncedOnceUnlessAWarningChangedMeanwhile) {
    StartSystem();
    CQVRStatusController* pStatus = StartStatus();
    CQVRTrackedObjectStatus* pHeadset = pStatus->GetTrackedObjectStatus(0);
    ASSERT_NE(pHeadset, nullptr);
    int nChanges = 0;
    QObject::connect(pHeadset, &CQVRStatusObject::SIG_StatusChanged, [&] { ++nChanges; });
    // The second call changes nothing and stays silent. The signal comes during the call, so the
    // count is right without running events.
    pHeadset->SetState(Error_TrackingDevice_NotValid, 0);
    pHeadset->SetState(Error_TrackingDevice_NotValid, 0);
    EXPECT_EQ(nChanges, 1);
    CLogCapture log;
    pHeadset->AddWarning(StatusWarning_TrackingDevice_FirmwareUpdateNeeded);
    pHeadset->AddWarning(StatusWarning_TrackingDevice_FirmwareUpdateNeeded);
    // The state is the same as before, so the result is false; yet the two AddWarning calls and
    // this one together bring exactly one more signal.
    EXPECT_EQ(pHeadset->SetState(Error_TrackingDevice_NotValid, 0), false);
    EXPECT_EQ(nChanges, 2);
    const std::string sText = log.Text();
    // The first and the last find agree: adding a warning that is already there logs nothing.
    const size_t unAdded = sText.find("[Status Warning Added ");
    EXPECT_NE(unAdded, std::string::npos);
    EXPECT_EQ(unAdded, sText.rfind("[Status Warning Added "));
}

/// Counts the "statuspanel://" links that the status app opens.
class CLinkCounter : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler through the slot's name, which is why the class needs Q_OBJECT and the
    // moc file included at the end.
    CLinkCounter() { QDesktopServices::setUrlHandler("statuspanel", this, "OnLink"); }
    // Qt keeps a plain pointer to the handler, which must not outlast the object.
    ~CLinkCounter() override { QDesktopServices::unsetUrlHandler("statuspanel"); }

    QStringList links;

public slots:
    void OnLink(const QUrl& url) { links.push_back(url.toString()); }
};

class HelperServiceCheck : public StatusCheckSystem {
protected:
    /// Checks until the status settles, then a few more times.
    void CheckRepeatedly(CQVRStatusController* pStatus) {
        for (int i = 0; i < 5; ++i)
            pStatus->OnCheckStatusNow();
    }
};

// The useZentra setting is not turned on here, as it is in the next test, so the installed service
// has no display host to serve.
TEST_F(HelperServiceCheck, AnInstalledServiceWithoutTheDisplayHostIsRemovedOnce) {
    CServiceSupervisor supervisor(*this);
    ASSERT_TRUE(
        (*OpenServiceManager())->Install(k_szHelperServiceName, BuildPath("testbin/fake_service")));
    StartSystem();
    Application();
    // In place before the status checks start, since the first of them may already open the link.
    CLinkCounter counter;
    CQVRStatusController* pStatus = StartStatus();
    CheckRepeatedly(pStatus);
    // The whole list is compared, so a second link from one of the repeated checks would fail the
    // test.
    EXPECT_EQ(counter.links, QStringList{"statuspanel://sysagent/uninstall"});
}

TEST_F(HelperServiceCheck, TheDisplayHostWithoutTheServiceIsAProblem) {
    CServiceSupervisor supervisor(*this);
    SetSetting("lumetra", "useZentra", true);
    StartSystem();
    Application();
    // The steps are spelt out because the fixture's StartStatus waits for the ready state, which
    // this system is not expected to reach.
    ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    pStatus->Init();
    pStatus->StartStatusChecks();
    EXPECT_TRUE(WaitWithEvents([&] {
        return pStatus->GetSystemStatus()->GetStateCode() == Error_LumetraServiceNotInstalled;
    }));
    EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_NotReady);
}

// Four hex digits and a line end, the form that Linux gives USB ids in sysfs: 0x342 becomes
// "0342". With the line end and the closing zero that fills 6 of the 8 bytes.
std::string Hex4(uint16_t usValue) {
    char rchText[8];
    std::snprintf(rchText, sizeof(rchText), "%04x\n", usValue);
    return rchText;
}

class MachineCheck : public StatusPanelSystem {
protected:
    // A device is a directory named after its bus address, with its two ids in files; removing
    // that directory unplugs it.
    void AddUsbDevice(const std::string& sAddress, uint16_t usProductId) {
        const std::string sDevice = m_sRoot + "/sys/bus/usb/devices/" + sAddress;
        WriteFile(sDevice + "/idVendor", Hex4(os::k_usOwnUsbVendorId));
        WriteFile(sDevice + "/idProduct", Hex4(usProductId));
    }

    void RemoveUsbDevice(const std::string& sAddress) {
        std::filesystem::remove_all(m_sRoot + "/sys/bus/usb/devices/" + sAddress);
    }

    const std::string m_sRoot = TempPath("machine");
};

// No system is started, only a USB tree under a root of the test's own. Address 1-4.1 means port 1
// of the hub at 1-4, so the headset hangs on the hub.
TEST_F(MachineCheck, TheFourthCheckThatFindsTheHubWithoutTheHeadsetMeansItsTetherIsOff) {
    constexpr uint16_t k_usHub = 0x2613;
    constexpr uint16_t k_usHeadset = 0x2300;
    SetVariable("LUMETRA_SYSTEM_ROOT", m_sRoot);
    AddUsbDevice("1-4", k_usHub);
    AddUsbDevice("1-4.1", k_usHeadset);
    Application();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    int nDisconnects = 0;
    int nReconnects = 0;
    QObject::connect(pStatus, &CQVRStatusController::SIG_TetherDisconnected,
                     [&] { ++nDisconnects; });
    QObject::connect(pStatus, &CQVRStatusController::SIG_TetherReconnected, [&] { ++nReconnects; });
    // Asking for the number of trackhub processes is what makes the controller look at the USB
    // tree, so each call counts as one check.
    const auto Check = [&] { pStatus->GetProcessCount("trackhub.exe", true); };

    // One check without the headset, then it is back: nothing.
    RemoveUsbDevice("1-4.1");
    Check();
    // Seeing the headset again sets the misses back to none. Otherwise the miss above and the
    // three below would make four, and the signal would come one check too early.
    AddUsbDevice("1-4.1", k_usHeadset);
    Check();
    RemoveUsbDevice("1-4.1");
    for (int i = 0; i < 3; ++i)
        Check();
    EXPECT_EQ(nDisconnects, 0);
    Check();
    EXPECT_EQ(nDisconnects, 1);
    // A fifth miss must not signal again.
    Check();
    EXPECT_EQ(nDisconnects, 1);
    EXPECT_EQ(nReconnects, 0);
    // Once back, the headset is announced a single time, although two checks see it.
    AddUsbDevice("1-4.1", k_usHeadset);
    Check();
    Check();
    EXPECT_EQ(nReconnects, 1);
}

TEST_F(MachineCheck, AReplacedPlayAreaFileIsSeenAgain) {
    const std::string sConfig = TempPath("config");
    const std::string sPlayArea = sConfig + "/chaperone_info.vrchap";
    WriteFile(sPlayArea, "{}");
    // Makes paths that begin with "config:" lead to the temporary directory. This and the first
    // version of the file are in place before the controller is asked for.
    QDir::setSearchPaths("config", {QString::fromStdString(sConfig)});
    Application();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    int nChanges = 0;
    QObject::connect(pStatus, &CQVRStatusController::SIG_ChaperoneDataHasChanged,
                     [&] { ++nChanges; });

    // Written elsewhere and moved into place, as the runtime saves it; twice, with new times.
    for (int nRound = 1; nRound <= 2; ++nRound) {
        const std::string sNew = sConfig + "/new.vrchap";
        WriteFile(sNew, "{\"version\": " + std::to_string(nRound) + "}");
        const auto time = std::filesystem::last_write_time(sPlayArea);
        // Set by hand, because two files written in quick succession could carry the same time.
        // The first round ends one second after the original's time, the second round two seconds
        // after that.
        std::filesystem::last_write_time(sNew, time + std::chrono::seconds(nRound));
        // A rename within a directory swaps the file in whole, so the path never leads to a
        // half-written one. The second round shows that a change is still noticed after the file
        // first seen is gone.
        std::filesystem::rename(sNew, sPlayArea);
        EXPECT_TRUE(WaitWithEvents([&] { return nChanges == nRound; })) << nRound;
    }
}

class InstallPromptCheck : public StatusAppSystem {
protected:
    // The address is 1-3 in all cases, so the tree holds one device at a time. The root has to be
    // set before the status checks read it.
    void PlugIn(uint16_t usVendorId, uint16_t usProductId) {
        const std::string sRoot = TempPath("machine");
        SetVariable("LUMETRA_SYSTEM_ROOT", sRoot);
        const std::string sDevice = sRoot + "/sys/bus/usb/devices/1-3";
        WriteFile(sDevice + "/idVendor", Hex4(usVendorId));
        WriteFile(sDevice + "/idProduct", Hex4(usProductId));
    }
};

TEST_F(InstallPromptCheck, AnotherMakersDeviceWithoutItsDriverIsPromptedFor) {
    struct Case_t {
        bool bHeadset;
        uint16_t usVendorId;
        uint16_t usProductId;
        EDismissableWarning eWarning;
    };
    // The first prompt comes up beside a working headset, the other two while there is none.
    const Case_t k_cases[] = {
        {true, 0x35BD, 0x0101, DismissableWarning_InstallWidefieldHeadsetPrompt},
        {false, 0x045E, 0x0659, DismissableWarning_InstallMixedDisplayPrompt},
        {false, os::k_usPartnerUsbVendorId, 0x0342, DismissableWarning_InstallPartnerHeadsetPrompt},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.usProductId);
        PlugIn(test.usVendorId, test.usProductId);
        // Switching off the null driver leaves the system without a headset.
        SetSetting("driver_null", "enable", test.bHeadset);
        StartSystem();
        Application();
        // Without a headset the connection stays short of ready, and the checks run all the same.
        EXPECT_EQ(CQVRController::Instance()->Start({"statuspanel"}), test.bHeadset);
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        pStatus->Init();
        pStatus->StartStatusChecks();
        EXPECT_TRUE(
            WaitWithEvents([&] { return pStatus->IsDismissableWarningActive(test.eWarning); }));
        // A prompt stands in for the missing headset.
        if (!test.bHeadset) {
            EXPECT_NE(pStatus->GetSystemStatus()->GetStateCode(), Error_NoHMDAvailable);
        }
        // The controller outlives the round, so a warning left active could be taken for one that
        // the next round raised.
        pStatus->RemoveDismissableWarning(test.eWarning);
        // Shuts both controllers down while their server still runs, so the next round can start
        // them against a new one. The test framework calls TearDown once more after the last
        // round, so both Shutdown calls have to stand being repeated.
        TearDown();
        StopServer();
    }
}

} // namespace

#include "statuschecks_test.moc"
