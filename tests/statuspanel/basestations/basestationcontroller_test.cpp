// The base-station controller of a status app on a system of its own, driving the room of the
// station simulator through the headset radio's library on its worker thread.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/basestations/stationsimulator.h"
#include "vrcore/files.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

using namespace support;
using basestations::StationConfiguration_t;

const StationConfiguration_t& k_near = k_nearStation;
const StationConfiguration_t& k_far = k_farStation;

/// Every emission of one signal, with copies of its arguments.
template <typename... Arguments>
class CRecorded {
public:
    // The argument types are deduced from the signal, so a test names only the sender and the
    // signal.
    template <typename Object>
    CRecorded(Object* pSender, void (Object::*pSignal)(Arguments...)) {
        // With the context as receiver, a signal from another thread is queued to the thread that
        // made the recorder, and the call is recorded once that thread handles events.
        QObject::connect(pSender, pSignal, &m_context,
                         [this](Arguments... arguments) { calls.emplace_back(arguments...); });
    }
    size_t count() const { return calls.size(); }

    // The fields stand in the order of the signal's parameters, which is what the std::get indexes
    // in the tests refer to. Decay removes references, so a record stays valid after the emission.
    std::vector<std::tuple<std::decay_t<Arguments>...>> calls;

private:
    // Declared after the calls and so destroyed before them: the connection is gone before the
    // list that it writes to.
    QObject m_context;
};

/// The requester's own context, as a window passes itself.
const uintptr_t k_hContext = 0x5EED;

// A test that uses the radio calls StartWithRadio and then Activate, and sends requests only after
// that. TearDown ends the controllers in the reverse order.
class BaseStationController : public StatusPanelSystem {
protected:
    /// Starts the system with the stations' radio chosen by the setting, and the controller's
    /// status app connected to it.
    void StartWithRadio(const char* pchRadio, bool bStations = true) {
        // Written before the system starts, so that the choice is in place when the radio is first
        // asked for.
        SetSetting("driver_farspire", "BaseStationRadioOverride", pchRadio);
        StartSystem();
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
        CQVRStatusController::Instance()->Init();
        // Without stations, a test either has made the simulator itself already or wants none to
        // be there.
        if (bStations)
            m_simulator.emplace(std::vector{k_near, k_far}, TempPath("room"), TempPath("stations"));
        Controller()->Init();
    }

    void TearDown() override {
        // A test that never started the system has no initialised controller, and an assertion
        // that failed in StartWithRadio ends here too.
        if (!Controller()->IsInitialized())
            return;
        Controller()->Shutdown(true);
        CQVRController::Instance()->Shutdown(true);
    }

    static CQBaseStationController* Controller() { return CQBaseStationController::Instance(); }

    // SetActive only says whether the request was taken. The status follows from the worker
    // through the event loop, so it has to be waited for.
    [[nodiscard]] bool Activate(EBluetoothControllerStatus eExpected) {
        return Controller()->SetActive(true) &&
               WaitWithEvents([&] { return Controller()->GetStatus() == eExpected; });
    }

    [[nodiscard]] bool WaitForLogLine(std::string_view svText) {
        return WaitWithEvents([&] { return LogHas(svText); });
    }

    // Reads the whole log again on each call, as it grows while the test waits.
    bool LogHas(std::string_view svText) const {
        const std::vector<uint8_t> log = ReadFileBytes(LogPath("basestation_wireless.txt"));
        return std::string_view(reinterpret_cast<const char*>(log.data()), log.size())
                   .find(svText) != std::string_view::npos;
    }

    // Made only when a test wants it. It outlives TearDown, so the stations are still there while
    // the controller shuts down.
    std::optional<CStationSimulator> m_simulator;
};

TEST_F(BaseStationController, RequestsReachTheStationsAndTheirAnswersComeBackToTheRequester) {
    StartWithRadio("external");
    EXPECT_EQ(Controller()->GetRadioFeatures(), RadioFeature_External);
    ASSERT_TRUE(Activate(BluetoothControllerStatus_Connected));
    EXPECT_TRUE(Controller()->IsActive());

    CRecorded scans(Controller(), &CQBaseStationController::SIG_BaseStationScanDone);
    ASSERT_TRUE(Controller()->BaseStationScan(k_hContext, "FSX-", {}, 1));
    ASSERT_TRUE(WaitWithEvents([&] { return scans.count() == 1; }));
    const auto& [hContext, bSuccess, results] = scans.calls[0];
    EXPECT_EQ(hContext, k_hContext);
    EXPECT_TRUE(bSuccess);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].strName, "FSX-1A2B3C4D");
    EXPECT_EQ(results[0].strAddress, "C0FFEE000012");
    EXPECT_EQ(results[0].nRssi, -60);
    EXPECT_EQ(results[1].nRssi, -80);

    CRecorded channels(Controller(), &CQBaseStationController::SIG_BS2_SetSyncOnBeamChannelDone);
    CRecorded identifies(Controller(), &CQBaseStationController::SIG_BaseStationIdentifyDone);
    ASSERT_TRUE(Controller()->BS2_SetSyncOnBeamChannel(k_hContext, "FSX-1A2B3C4D", 9));
    ASSERT_TRUE(Controller()->BaseStationIdentify(k_hContext, "FSX-00C0FFEE"));
    // A station that the radio never hears fails alone.
    ASSERT_TRUE(Controller()->BaseStationIdentify(k_hContext, "FSX-99999999"));
    // The answers of the two signals may come in either order, so one wait covers both counts.
    // Within identifies, the answers follow the order of the requests: the station that exists
    // first, then the missing one.
    ASSERT_TRUE(WaitWithEvents([&] { return channels.count() == 1 && identifies.count() == 2; }));
    EXPECT_EQ(channels.calls[0], std::make_tuple(k_hContext, QString("FSX-1A2B3C4D"), 9, true));
    EXPECT_TRUE(std::get<2>(identifies.calls[0]));
    EXPECT_EQ(std::get<1>(identifies.calls[1]), "FSX-99999999");
    EXPECT_FALSE(std::get<2>(identifies.calls[1]));
    // Read back from the simulator, so a success that was only reported, without reaching the
    // station, would be found.
    EXPECT_EQ(m_simulator->GetStation("FSX-1A2B3C4D")["channel"].asInt(), 9);
    EXPECT_EQ(m_simulator->GetStation("FSX-00C0FFEE")["identify_count"].asInt(), 1);
    EXPECT_TRUE(LogHas("[Bluetooth Controller] OnWorker_BS2_SetSyncOnBeamChannel (Success) ("));
    EXPECT_TRUE(
        LogHas("[Bluetooth Controller] OnWorker_BaseStationIdentify FSX-00C0FFEE (Success)"));

    ASSERT_TRUE(Controller()->SetActive(false));
    // Deactivation is finished by the worker too, so the controller may still be active right
    // after the call.
    EXPECT_TRUE(WaitWithEvents([] { return !Controller()->IsActive(); }));
    EXPECT_EQ(Controller()->GetStatus(), BluetoothControllerStatus_None);
    // Inactive, a request is refused at once and answered never.
    EXPECT_FALSE(Controller()->BaseStationIdentify(k_hContext, "FSX-1A2B3C4D"));
    EXPECT_TRUE(WaitForLogLine("[Bluetooth Controller] Rejected 'BaseStation_Identify' for "
                               "FSX-1A2B3C4D while not active."));
    // Gives an answer that was queued by mistake the chance to arrive; the count of 2 is from the
    // two requests above.
    QCoreApplication::processEvents();
    EXPECT_EQ(identifies.count(), 2);
}

TEST_F(BaseStationController, AScanMarksTheStationsThatTheSimulatedTrackingDriverObserves) {
    // The simulated driver tracks the room that the radio hears.
    m_simulator.emplace(std::vector{k_near, k_far}, TempPath("room"), TempPath("stations"));
    // The driver gets the same room path as the simulator, so both know the same stations. The
    // simulator is made first, and the false below keeps StartWithRadio from making another in its
    // place.
    SetSetting("driver_null", "baseStations", TempPath("room"));
    StartWithRadio("external", false);
    CQVRStatusController::Instance()->StartStatusChecks();
    ASSERT_TRUE(Activate(BluetoothControllerStatus_Connected));
    // Gives -1 for a station that has no record. The wait asks for an index above 0, so neither -1
    // nor 0 passes for a tracked station.
    const auto TrackedIndex = [](const std::string& sName) {
        const BaseStationRecord_t* pRecord =
            Controller()->FindBaseStation(QString::fromStdString(sName));
        return pRecord ? pRecord->nDeviceIndex : -1;
    };
    // The scan may only start once both stations are tracked, as its results are marked from what
    // is known by then.
    ASSERT_TRUE(WaitWithEvents(
        [&] { return TrackedIndex(k_near.sName) > 0 && TrackedIndex(k_far.sName) > 0; }));

    CRecorded scans(Controller(), &CQBaseStationController::SIG_BaseStationScanDone);
    ASSERT_TRUE(Controller()->BaseStationScan(k_hContext, "FSX-", {}, 1));
    ASSERT_TRUE(WaitWithEvents([&] { return scans.count() == 1; }));
    const QVector<BaseStationScan_t>& results = std::get<2>(scans.calls[0]);
    ASSERT_EQ(results.size(), 2);
    for (const BaseStationScan_t& result : results) {
        EXPECT_TRUE(result.bTracked) << result.strName;
        // The scan must name the same device as the controller's own record, not just any tracked
        // one.
        EXPECT_EQ(result.nDeviceIndex, TrackedIndex(result.strName)) << result.strName;
    }
}

// Checks the log for the switch to ble before the radio is used and for the switch back to kestrum
// afterwards.
TEST_F(BaseStationController, TheHeadsetsRadioIsLentForEachOperationAndGivenBack) {
    StartWithRadio("internal");
    ASSERT_TRUE(Activate(BluetoothControllerStatus_Connected));
    CRecorded identifies(Controller(), &CQBaseStationController::SIG_BaseStationIdentifyDone);
    ASSERT_TRUE(Controller()->BaseStationIdentify(k_hContext, "FSX-1A2B3C4D"));
    ASSERT_TRUE(WaitWithEvents([&] { return identifies.count() == 1; }));
    EXPECT_TRUE(std::get<2>(identifies.calls[0]));
    EXPECT_TRUE(
        LogHas("[Bluetooth Controller] [BS_Scan] set_radio_mode_ble, response: 1 (Success)"));
    EXPECT_TRUE(
        LogHas("[Bluetooth Controller] [BS2_Identify] set_radio_mode_kestrum, response: 1."));
    // Asks the device itself, so that giving the radio back does not rest on the log alone.
    EXPECT_EQ(DebugRequest(0, "radio_mode"), "kestrum");
}

TEST_F(BaseStationController, EveryStatusHasATextAndTheFailuresAnIcon) {
    Application();
    // Qt keeps only a pointer to an installed translator, so it has to live longer than this test.
    static CQVRTranslator s_translator;
    ASSERT_TRUE(s_translator.LoadFallbackTokens(QString::fromStdString(
        RuntimePath("content/statuspanel/translations/statuspanel_basestations_english.txt"))));
    QCoreApplication::installTranslator(&s_translator);
    // Relies on the statuses from ServiceNotFound to Connected having consecutive values; None is
    // outside the range and is checked below.
    for (int nStatus = BluetoothControllerStatus_ServiceNotFound;
         nStatus <= BluetoothControllerStatus_Connected; ++nStatus) {
        const auto eStatus = static_cast<EBluetoothControllerStatus>(nStatus);
        const QString sText = Controller()->GetStatusText(eStatus);
        EXPECT_FALSE(sText.isEmpty()) << nStatus;
        // A text that still starts with the name of the status would mean that its token had no
        // translation.
        EXPECT_FALSE(sText.startsWith("BluetoothControllerStatus_")) << nStatus;
    }
    // The text of this status has a number filled in, which is 0 here.
    EXPECT_TRUE(
        Controller()->GetStatusText(BluetoothControllerStatus_ServiceError).contains("(0)"));
    EXPECT_TRUE(Controller()->GetStatusText(BluetoothControllerStatus_None).isEmpty());
    EXPECT_EQ(CQBaseStationController::GetStatusIcon(BluetoothControllerStatus_FailedConnection),
              "icons:red_x.png");
    EXPECT_EQ(CQBaseStationController::GetStatusIcon(BluetoothControllerStatus_Connected),
              "icons:green_check.png");
    // A connection still being made is neither a failure nor a success, so it has no icon, like
    // None.
    EXPECT_TRUE(
        CQBaseStationController::GetStatusIcon(BluetoothControllerStatus_Connecting).isEmpty());
    EXPECT_TRUE(CQBaseStationController::GetStatusIcon(BluetoothControllerStatus_None).isEmpty());
}

TEST_F(BaseStationController, DeactivationCancelsACallThatAHungStationHolds) {
    StartWithRadio("external");
    ASSERT_TRUE(Activate(BluetoothControllerStatus_Connected));
    Json::Value hang;
    hang["hang"] = true;
    // Set after activation, so the radio connects as usual and only the following request gets
    // stuck.
    m_simulator->SetFaults(hang);
    CRecorded powers(Controller(), &CQBaseStationController::SIG_BS2_SetPowerStateDone);
    ASSERT_TRUE(Controller()->BS2_SetPowerState(k_hContext, "FSX-1A2B3C4D", PowerState_Standby));
    // The worker waits on the station; the GUI thread goes on meanwhile.
    EXPECT_FALSE(WaitWithEvents([&] { return powers.count() > 0; }, 300ms));
    ASSERT_TRUE(Controller()->SetActive(false));
    // The cancelled request is still answered, once and as a failure, so a requester is not left
    // waiting for it.
    ASSERT_TRUE(WaitWithEvents([&] { return powers.count() == 1 && !Controller()->IsActive(); }));
    EXPECT_FALSE(std::get<3>(powers.calls[0]));
    // The station is still on, so the standby request had no effect on it.
    EXPECT_EQ(m_simulator->GetStation("FSX-1A2B3C4D")["power_state"].asInt(), PowerState_On);
}

// A queued signal copies its arguments through Qt's type system, which works only for types that
// it knows by the name in the signature.
TEST_F(BaseStationController, EveryQueuedSignalCarriesRegisteredTypes) {
    StartWithRadio("external");
    ASSERT_TRUE(Activate(BluetoothControllerStatus_Connected));
    const CQBaseStationControllerWorker worker(RadioFeature_External, false);
    for (const QMetaObject* pMeta : {&CQBaseStationController::staticMetaObject,
                                     &CQBaseStationControllerWorker::staticMetaObject}) {
        // Starting at the offset leaves out the methods inherited from the base class.
        for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); ++i) {
            const QMetaMethod method = pMeta->method(i);
            for (const QByteArray& type : method.parameterTypes())
                EXPECT_TRUE(QMetaType::fromName(type).isValid())
                    << method.methodSignature().constData() << ": " << type.constData();
        }
    }
    // The string form, queued across threads as the windows connect it.
    QObject receiver;
    QThread thread;
    receiver.moveToThread(&thread);
    // For a queued connection made from strings, Qt looks the types up while connecting and
    // returns an empty connection when one is not known.
    EXPECT_TRUE(QObject::connect(
                    Controller(),
                    SIGNAL(SIG_BaseStationScanDone(uintptr_t, bool, QVector<BaseStationScan_t>)),
                    Controller(),
                    SIGNAL(SIG_BaseStationScanDone(uintptr_t, bool, QVector<BaseStationScan_t>)),
                    Qt::QueuedConnection) != QMetaObject::Connection());
}

// One activation that fails. A null missing radio means that no fault is set, and a warning of 0
// means that none is checked.
struct ActivationCase_t {
    const char* pchRadio;
    bool bStations;
    const char* pchMissingRadio;
    EBluetoothControllerStatus eStatus;
    EDismissableWarning eWarning;
};

class RadioActivation : public BaseStationController,
                        public testing::WithParamInterface<ActivationCase_t> {};

TEST_P(RadioActivation, TheRadiosAnswerDecidesTheStatusAndWarning) {
    const ActivationCase_t& activation = GetParam();
    StartWithRadio(activation.pchRadio, activation.bStations);
    // The fault has to be set before SetActive, so that the worker meets it on its first try.
    if (activation.pchMissingRadio) {
        Json::Value faults;
        faults["missing_radios"].append(activation.pchMissingRadio);
        m_simulator->SetFaults(faults);
    }
    // Connected before activation starts, so that the completion cannot be missed.
    CRecorded completed(Controller(), &CQBaseStationController::SIG_ActivationStateChangeCompleted);
    ASSERT_TRUE(Controller()->SetActive(true));
    // Waiting for the completion, not for a status, makes the status that is read next the final
    // one.
    ASSERT_TRUE(WaitWithEvents([&] { return completed.count() == 1; }));
    EXPECT_EQ(Controller()->GetStatus(), activation.eStatus);
    EXPECT_FALSE(Controller()->IsActive());
    if (activation.eWarning) {
        EXPECT_TRUE(
            CQVRStatusController::Instance()->IsDismissableWarningActive(activation.eWarning));
    }
    // A second try runs the worker's initialisation again, on the same worker.
    EXPECT_TRUE(Controller()->SetActive(true));
    // Two completions prove that a failed activation does not block the next one.
    EXPECT_TRUE(WaitWithEvents([&] { return completed.count() == 2; }));
}

// Both cases end without a Bluetooth device: the external radio is reported missing although the
// stations are there, and the internal one is asked for with no simulator running.
INSTANTIATE_TEST_SUITE_P(
    Radios, RadioActivation,
    testing::Values(ActivationCase_t{"external", true, "external",
                                     BluetoothControllerStatus_NoBluetoothDevice, 0},
                    ActivationCase_t{"internal", false, nullptr,
                                     BluetoothControllerStatus_NoBluetoothDevice, 0}));

} // namespace
