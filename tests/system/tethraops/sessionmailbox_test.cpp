// The session server's mailbox and statistics row, with the server, the streaming driver and the
// headset program as processes.

#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

// Each test calls StartActiveHeadset first, then uses m_collector both to read what the session
// server sends and as the address it sends from.
class TethraSession : public TethraSystem {
protected:
    TethraSession() : TethraSystem("mid") {}
    // The mailbox and the context go first, while the interfaces got from VR_GetGenericInterface
    // still exist; VR_ShutdownInternal ends them. The members, and with them the headset program,
    // are destroyed only after this body.
    ~TethraSession() override {
        m_collector.Unregister();
        ClearInterfaceContext();
        vr::VR_ShutdownInternal();
    }

    /// The headset connected and active, and a process of the PC with the statistics collector's
    /// mailbox.
    void StartActiveHeadset() {
        StartTethra();
        m_headset.emplace(StartHeadset());
        ASSERT_TRUE(m_headset->Ready());
        ASSERT_EQ(m_headset->Run("statics"), "ok");
        ASSERT_EQ(m_headset->Run("rate 60"), "ok");
        // A background application is refused until the headset has been added.
        ASSERT_TRUE(WaitFor(
            [] { return vr::VR_Init(vr::VRApplication_Background) == vr::VRInitError_None; }));
        // From here on, interfaces are looked up through the connection that VR_Init has just
        // made, so this cannot move above the wait.
        InitInterfaceContext(
            [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); },
            false);
        ASSERT_EQ(m_collector.Register("ogs"), vr::VRMailboxError_None);
        // Device 0 is the headset's slot, and a test may go on only once this process sees it
        // filled.
        ASSERT_TRUE(WaitFor(
            [] { return vr::VRSystem()->GetTrackedDeviceClass(0) == vr::TrackedDeviceClass_HMD; }));
    }

    // Polls until a message comes, and gives nullopt if none does within WaitFor's patience. It
    // doesn't filter by type, so the caller has to check what it got.
    std::optional<Json::Value> NextRow() {
        Json::Value message;
        if (!WaitFor(
                [&] { return m_collector.GetNextMessage(message) == vr::VRMailboxError_None; }))
            return std::nullopt;
        return message;
    }

    CVRMailbox m_collector;
    std::optional<CHeadsetProgram> m_headset;
};

TEST_F(TethraSession, RowsReachTheStatisticsCollectorOnceTheHeadsetIsActive) {
    StartActiveHeadset();
    // The second pass needs a further message, so a single row at activation is not enough.
    for (int nRow = 0; nRow < 2; ++nRow) {
        const std::optional<Json::Value> row = NextRow();
        ASSERT_TRUE(row) << "row " << nRow;
        EXPECT_EQ(JsonGetString(*row, "type"), "session_ogs_row");
        EXPECT_EQ(JsonGetString(*row, "table"), "LumetraDriverTethra");
        EXPECT_EQ(JsonGetString(JsonGetObject(*row, "fields"), "ReqEncMode"), "mid_abw3");
    }
}

TEST_F(TethraSession, TheHeadsetsOpenRequestOpensTheCompositorsDashboardAndAnUnknownKindIsLogged) {
    StartActiveHeadset();
    CChildProcess compositor = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    CVRMailbox dashboard;
    ASSERT_EQ(dashboard.Register(k_pchDashboardMailbox), vr::VRMailboxError_None);
    std::vector<Json::Value> requests;
    // The handler keeps a reference to requests, which has to outlive the pumping below.
    dashboard.RegisterHandler("show_dashboard_requested",
                              [&](const Json::Value& message) { requests.push_back(message); });
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Compositor render thread started"));

    // Kind 2 opens it, with the right hand as the device and a place in front of the head.
    ASSERT_EQ(m_headset->Run("dashboard 2 3 0 1.5 -1"), "ok");
    // The server's log shows that the request arrived; the dashboard mailbox then shows that it
    // was passed on. Without the first check, a failure would not tell which half broke.
    EXPECT_TRUE(WaitForServerLog("received VTE_DASHBOARD_ACTION open_dashboard"));
    // The mailbox is pumped on each poll before the list is looked at. The wait is an ASSERT
    // because requests.front() below needs an element.
    ASSERT_TRUE(WaitFor([&] {
        dashboard.PumpMessages();
        return !requests.empty();
    })) << "the compositor asked for no dashboard";
    EXPECT_EQ(JsonGetString(requests.front(), "reason"), "link_open_action");

    // The same command with kind 9, which must turn up by its number in the server's log.
    ASSERT_EQ(m_headset->Run("dashboard 9 3"), "ok");
    EXPECT_TRUE(WaitForServerLog("Unhandled VTE_DASHBOARD_ACTION evType 9"));
    dashboard.Unregister();
}

TEST_F(TethraSession, ARecenterRequestReachesTheHeadset) {
    StartActiveHeadset();
    Json::Value recenter;
    recenter["type"] = "handle_recenter";
    // Success here covers only the sending, so the effect is polled for in the headset program.
    ASSERT_EQ(m_collector.SendJsonMessage("trl/driver", recenter), vr::VRMailboxError_None);
    EXPECT_TRUE(WaitFor([&] { return m_headset->Run("get 22") == "ok 00000000"; }));
}

} // namespace
