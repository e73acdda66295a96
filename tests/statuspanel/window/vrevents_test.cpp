/*
 * Runs the status controller against a started runtime and checks what reaches its Qt signals and
 * getters. The fixture starts the system, then the Qt application, the connection and the status
 * controller, and ends the last two in reverse order. Events enter through the runtime's internal
 * mixer interface, are delivered asynchronously and are therefore awaited before the recorded
 * signal arguments are compared. The other tests change a device property or a setting and read
 * the controllers' answer. As both controllers are process-wide instances, whatever a test
 * connects to them refers to objects that outlive a single loop pass.
 */
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/containerhandles.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

namespace {

using namespace support;

class StatusEventSystem : public StatusPanelSystem {
protected:
    void SetUp() override {
        StartSystem();
        Application();
        // The connection has to stand before the status controller is initialised, since that one
        // reports on the runtime behind it.
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        m_pStatus = CQVRStatusController::Instance();
        m_pStatus->Init();
    }
    void TearDown() override {
        m_pStatus->Shutdown();
        CQVRController::Instance()->Shutdown(true);
    }

    /// To every process, as the runtime posts its global events.
    static void PostGlobalEvent(vr::VREvent_t event) {
        auto* pSystem = static_cast<vr::ISceneMixerSystemInternal*>(
            vr::VR_GetGenericInterface(vr::ISceneMixerSystemInternal_Version, nullptr));
        // A fatal assertion needs a function returning void and leaves only this helper, so the
        // calling test goes on to its own wait.
        ASSERT_NE(pSystem, nullptr);
        pSystem->PostGlobalEvent(event, 0);
    }

    CQVRStatusController* m_pStatus = nullptr;
};

TEST_F(StatusEventSystem, ARestartRequestCarriesTheTextsThatTheRuntimeLeft) {
    struct Case_t {
        const char* pchReason;
        const char* pchExecutable;
    };
    // The second case leaves only the source set. It runs after the full case, so it also shows
    // that no text of the earlier request is carried over.
    for (const Case_t test : {Case_t{"#Driver_NeedsRestart", "/opt/tool"}, Case_t{"", ""}}) {
        SCOPED_TRACE(test.pchReason);
        const vr::CPathAccessor paths(vr::VRPaths());
        // An empty value erases the path instead of storing an empty string, so the second case
        // tests absent entries.
        const auto Write = [&](const char* pchPath, const char* pchValue) {
            if (*pchValue)
                paths.SetString(vr::k_ulRootPathContainer, pchPath, pchValue);
            else
                paths.Erase(vr::k_ulRootPathContainer, pchPath);
        };
        // The event posted below holds just a type and a device index. The texts must therefore be
        // in place before it is posted.
        Write("/restart/source", "driver_null");
        Write("/restart/reason", test.pchReason);
        Write("/restart/executable", test.pchExecutable);
        // The two blanks in a row show that the arguments arrive as written, without being split
        // and joined again.
        Write("/restart/arguments", *test.pchExecutable ? "-a  -b" : "");
        Write("/restart/working_directory", *test.pchExecutable ? "/opt" : "");

        QStringList texts;
        const QMetaObject::Connection connection =
            QObject::connect(m_pStatus, &CQVRStatusController::SIG_VREvent_RestartRequested,
                             [&](QString sSource, QString sReason, QString sExecutable,
                                 QString sArguments, QString sFolder) {
                                 texts = {sSource, sReason, sExecutable, sArguments, sFolder};
                             });
        PostGlobalEvent({.eType = vr::VREvent_RestartRequested,
                         .unDeviceIndex = vr::k_unTrackedDeviceIndexInvalid});
        // The list is empty only until the slot has run. Afterwards it has five entries, so the
        // wait ends in the second case too, where four of them are empty strings.
        EXPECT_TRUE(WaitWithEvents([&] { return !texts.isEmpty(); }));
        // The slot writes to a list that lives for one pass, while the controller lives on. Left
        // connected, it would write to a destroyed object in the next pass.
        QObject::disconnect(connection);

        const bool bExecutable = *test.pchExecutable;
        EXPECT_EQ(texts, QStringList({"driver_null", test.pchReason, test.pchExecutable,
                                      bExecutable ? "-a  -b" : "", bExecutable ? "/opt" : ""}));
    }
}

TEST_F(StatusEventSystem, EventsOfTheRuntimeBecomeSignalsWithTheirData) {
    std::vector<std::pair<int, int>> sceneChanges;
    QObject::connect(m_pStatus, &CQVRStatusController::SIG_VREvent_SceneApplicationChanged,
                     [&](int nNew, int nOld) { sceneChanges.emplace_back(nNew, nOld); });
    std::vector<vr::EHDCPError> hdcpErrors;
    QObject::connect(m_pStatus, &CQVRStatusController::SIG_VREvent_Compositor_HDCPError,
                     [&](vr::EHDCPError eError) { hdcpErrors.push_back(eError); });
    int nHeadsetViewShown = 0;
    QObject::connect(m_pStatus, &CQVRStatusController::SIG_VREvent_Monitor_ShowHeadsetView,
                     [&] { ++nHeadsetViewShown; });

    // The new process is expected first and the old one second, so 4242 and 17 must arrive as the
    // pair (4242, 17).
    vr::VREvent_t sceneChanged{.eType = vr::VREvent_SceneApplicationChanged};
    sceneChanged.data.process = {.unPid = 4242, .unOldPid = 17};
    PostGlobalEvent(sceneChanged);
    // These two event types are given by number. The first brings 3 as its error value, which the
    // signal must hand on unchanged; the second has no data, so its signal is only counted.
    vr::VREvent_t hdcp{.eType = static_cast<vr::EVREventType>(1414)};
    hdcp.data.unHdcpError = 3;
    PostGlobalEvent(hdcp);
    PostGlobalEvent({.eType = static_cast<vr::EVREventType>(2000)});

    // One wait covers all three signals, so their order of arrival does not matter. Comparing the
    // front entries tolerates further events that follow.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return !sceneChanges.empty() && !hdcpErrors.empty() && nHeadsetViewShown > 0; }));
    EXPECT_EQ(sceneChanges.front(), std::make_pair(4242, 17));
    EXPECT_EQ(hdcpErrors.front(), 3);
}

TEST_F(StatusEventSystem, AHeadsetFromAnotherRoomMakesItsUniverseKnown) {
    int nUniverseChanges = 0;
    QObject::connect(m_pStatus, &CQVRStatusController::SIG_VREvent_ChaperoneUniverseHasChanged,
                     [&] { ++nUniverseChanges; });
    // This first check settles whether the universe is already known, which the last expectation
    // compares with the signals seen so far.
    m_pStatus->CheckPlayAreaUniverse();
    const bool bKnownBefore = m_pStatus->IsUniverseKnown();

    ASSERT_EQ(DebugRequest(vr::k_unTrackedDeviceIndex_Hmd, "universe 77"), "ok");
    // The property changes in the runtime some time after the request is answered. Checking before
    // 77 can be read would still see the old universe.
    ASSERT_TRUE(WaitFor([] {
        return vr::VRSystem()->GetUint64TrackedDeviceProperty(
                   vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_CurrentUniverseId_Uint64) == 77;
    }));
    const int nChangesBefore = nUniverseChanges;
    m_pStatus->CheckPlayAreaUniverse();
    EXPECT_TRUE(m_pStatus->IsUniverseKnown());
    // Nothing waits between the check and this line, so the signal has to be emitted within the
    // call, and exactly once.
    EXPECT_EQ(nUniverseChanges, nChangesBefore + 1);
    // Holds for either starting state: a universe known beforehand must have been signalled at
    // least once, an unknown one not at all.
    EXPECT_EQ(bKnownBefore, nChangesBefore > 0);
}

} // namespace

namespace {

TEST_F(StatusEventSystem, TheCheckIntervalIsTheSettingWithinItsBounds) {
    struct Case_t {
        int32_t nSetting;
        int nInterval;
    };
    // Read before the loop writes the setting, so this is the default.
    EXPECT_EQ(m_pStatus->GetStatusCheckInterval(), 1000);
    // Zero is kept as it is, while -5, 1 and 50 are raised to 100. A value above that bound, 2500,
    // passes unchanged.
    for (const Case_t test :
         {Case_t{0, 0}, Case_t{50, 100}, Case_t{-5, 100}, Case_t{1, 100}, Case_t{2500, 2500}}) {
        SCOPED_TRACE(test.nSetting);
        vr::VRSettings()->SetInt32("userinterface", "spnStatusCheckInterval", test.nSetting);
        EXPECT_EQ(m_pStatus->GetStatusCheckInterval(), test.nInterval);
    }
}

} // namespace

namespace {

TEST_F(StatusEventSystem, TheLastKnownHeadsetIsReadAgainWhenItsSectionChanges) {
    // The server recorded the simulated headset before the status app connected.
    CQVRController* pController = CQVRController::Instance();
    const QString sRecorded = pController->GetLastKnownHmdModel();
    EXPECT_FALSE(sRecorded.isEmpty());

    vr::VRSettings()->SetString("LastKnown", "HMDManufacturer", "Makers of Tests");
    vr::VRSettings()->SetString("LastKnown", "HMDModel", "Test Model 2");
    // The model is written last, so once it shows, the manufacturer written before it is expected
    // to be current as well.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return pController->GetLastKnownHmdModel() == QString("Test Model 2"); }));
    EXPECT_EQ(pController->GetLastKnownHmdManufacturer().toStdString(), "Makers of Tests");

    // An emptied value keeps the last one that was known.
    vr::VRSettings()->RemoveKeyInSection("LastKnown", "HMDModel");
    // Removing the model has no visible effect to wait for. This later write to the same section
    // serves as the marker: once the new manufacturer shows, the section was read again after the
    // removal, and the model can be compared.
    vr::VRSettings()->SetString("LastKnown", "HMDManufacturer", "Makers of More Tests");
    EXPECT_TRUE(WaitWithEvents([&] {
        return pController->GetLastKnownHmdManufacturer() == QString("Makers of More Tests");
    }));
    EXPECT_EQ(pController->GetLastKnownHmdModel().toStdString(), "Test Model 2");

    // The simulated headset is not tracked by base stations, whose events it therefore ignores.
    EXPECT_FALSE(pController->IsFarspireHeadset());
}

} // namespace
