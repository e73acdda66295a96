/*
 * Checks how the server's mailbox turns JSON messages, variables, settings and files into one
 * another, with a fake host and both transport ends in one process. A request sent to "trl/driver"
 * is pumped, becomes a variable on the host's transport and is read at m_headset after Exchange.
 * The other way, a variable set at m_headset reaches the server's listeners and comes out as a
 * system layer message or a headset property. The first call of Server() builds the server, so its
 * settings are put in place before that. GetVariable gives the value's length here, or -1 when
 * none has arrived.
 */
#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/session/trldashboardevent.h"
#include "tethra/driver_tethra/session/trllinkpaths.h"
#include "tethra/driver_tethra/session/trlservermailbox.h"

#include "support/logcapture.h"
#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "tandril/containerhandles.h"
#include "tethra/devices/fakes/fakedevicesession.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The session server as far as its mailbox sees it.
class CServerHost final : public ITRLServerMailboxHost {
public:
    CVariableTransport& GetValues() override { return values; }
    vr::PropertyContainerHandle_t GetHeadsetContainer() const override { return ulHeadset; }
    int32_t GetClientFeatureLevel() const override { return nFeatureLevel; }
    void SetRemoteRunning(bool bRunning) override { remoteRunning.push_back(bRunning); }
    int64_t TicksToSessionTime(uint64_t ulTicks) const override {
        return static_cast<int64_t>(ulTicks / 1000);
    }
    // Cuts the leading "{tethra}" by its length of 8 without comparing it, so a resource name must
    // begin with that token: "{tethra}/shaders" becomes the folder plus "/shaders".
    std::string GetResourceFullPath(const std::string& sResource) const override {
        return sResourceFolder + sResource.substr(std::strlen("{tethra}"));
    }
    bool IsHeadsetAddedToHost() const override { return true; }
    bool StartLinkCapture(const std::string& sPath) override {
        captures.push_back(sPath);
        return true;
    }
    bool StopLinkCapture() override { return true; }

    CVariableTransport values;
    vr::PropertyContainerHandle_t ulHeadset = 0;
    int32_t nFeatureLevel = 9;
    std::vector<bool> remoteRunning;
    std::vector<std::string> captures;
    std::string sResourceFolder;
};

class ServerMailbox : public support::PathSystem {
protected:
    ServerMailbox() {
        // Comes first, because the Register calls below need a mailbox server to answer them.
        // Failures are reported with EXPECT, since the framework's ASSERT macros return from the
        // function and cannot be used in a constructor.
        support::ServeMailboxHere(m_mailboxes);
        m_host.ulHeadset = CreateDevice(0);
        m_host.sResourceFolder = TempPath("resources");
        EXPECT_EQ(m_systemLayer.Register("scenemixer_systemlayer"), vr::VRMailboxError_None);
        EXPECT_EQ(m_sender.Register("sender"), vr::VRMailboxError_None);
    }
    ~ServerMailbox() override {
        // The server goes first, because it was built last and works through the host, the
        // managers and the interfaces that are taken down after it.
        m_server.reset();
        m_systemLayer.Unregister();
        m_sender.Unregister();
        ClearInterfaceContext();
    }

    // Built on demand rather than in the constructor, which leaves a test time to change settings
    // or paths first. Init runs once, right after construction; later calls return the same
    // server.
    TRLServerMailbox& Server() {
        if (!m_server) {
            m_server.emplace(
                m_host, TRLServerMailboxInterfaces_t{m_propertyManager, m_pathManager, m_settings});
            m_server->Init();
        }
        return *m_server;
    }

    /// Moves what either end queued to the other, and runs the listeners of both.
    void Exchange() {
        // Four rounds, each first from host to headset and then back. A value set at the headset
        // arrives in the first round, and whatever the server sets in response travels in the
        // second.
        for (int nRound = 0; nRound < 4; ++nRound) {
            // At 131072 bytes the buffer is well above the largest value sent here, 40037 bytes of
            // shader source. The inner BuildPayload fills it and yields the length before the
            // outer ProcessPayload reads it.
            std::vector<std::byte> buffer(1 << 17);
            m_headset.ProcessPayload(buffer.data(),
                                     m_host.values.BuildPayload(buffer.data(), buffer.size()));
            m_host.values.ProcessPayload(buffer.data(),
                                         m_headset.BuildPayload(buffer.data(), buffer.size()));
        }
    }

    void SendFromHeadset(const TRLDashboardEventRecord_t& event) {
        m_headset.SetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event));
        Exchange();
    }

    // The message is sent before Server() is evaluated, so a test calls Server() beforehand to
    // have the recipient in place.
    void SendToServer(const Json::Value& message) {
        ASSERT_EQ(m_sender.SendJsonMessage("trl/driver", message), vr::VRMailboxError_None);
        Server().PumpMessages();
        Exchange();
    }

    // Empties the queue, so a second call returns just what came in since the first. The table of
    // dashboard events relies on this between its cases.
    std::vector<Json::Value> SystemLayerMessages() {
        std::vector<Json::Value> messages;
        for (Json::Value message; m_systemLayer.GetNextMessage(message) == vr::VRMailboxError_None;)
            messages.push_back(message);
        return messages;
    }

    // An absent property reads as false too; where the difference matters, the test asks for the
    // error code as well.
    bool HeadsetFlag(vr::ETrackedDeviceProperty eProperty) {
        return m_properties.Get<bool>(m_host.ulHeadset, eProperty);
    }

    CVRMailboxServer m_mailboxes{m_pathManager};
    CVRMailbox m_systemLayer;
    CVRMailbox m_sender;
    fakes::CSettings m_settings;
    CServerHost m_host;
    CVariableTransport m_headset;
    std::optional<TRLServerMailbox> m_server;
    support::CLogCapture m_log;
};

TEST_F(ServerMailbox, AnOpenRequestFromTheHeadsetOpensTheDashboardAtItsTransform) {
    Server();
    TRLDashboardEventRecord_t event{};
    event.unEventType = TRLDashboardEvent_Open;
    event.unDevice = TRLDevicePath_LeftHand;
    event.bTransformPresent = 1;
    for (size_t unValue = 0; unValue < event.transform.size(); ++unValue)
        event.transform[unValue] = static_cast<float>(unValue) + 0.5f;
    SendFromHeadset(event);

    const std::vector<Json::Value> messages = SystemLayerMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(JsonGetString(messages[0], "type"), "link_action");
    EXPECT_EQ(JsonGetString(messages[0], "action"), "open_dashboard");
    EXPECT_EQ(JsonGetString(messages[0], "controller_path"), "/user/hand/left");
    std::array<float, 12> transform{};
    EXPECT_TRUE(JsonToFloats(JsonGetArray(messages[0], "dashboard_transform"), transform));
    // The values 0.5 to 11.5 are exact in binary and all different, so they can be compared for
    // equality and a misplaced element shows.
    EXPECT_EQ(transform, event.transform);
    EXPECT_TRUE(m_log.Contains("received VTE_DASHBOARD_ACTION open_dashboard"));
}

TEST_F(ServerMailbox, EachDashboardEventHasItsActionAndFlags) {
    struct Case_t {
        uint8_t unType;
        int32_t nFeatureLevel;
        const char* pchAction; ///< Null: nothing reaches the system layer.
        bool bPauseWritten;    ///< Whether the pause flag is set afterwards.
        bool bPause;
    };
    // Toggle leaves the pause flag alone at level 8 but clears it at level 7. Pause and Continue
    // send the same close_dashboard and differ in the flag they write. Type 9 is no known event
    // and is just logged.
    const Case_t k_cases[] = {
        {TRLDashboardEvent_Toggle, 8, "toggle_dashboard", false, false},
        {TRLDashboardEvent_Toggle, 7, "toggle_dashboard", true, false},
        {TRLDashboardEvent_Close, 5, "close_dashboard", true, false},
        {TRLDashboardEvent_Pause, 9, "close_dashboard", true, true},
        {TRLDashboardEvent_Continue, 9, "close_dashboard", true, false},
        {9, 9, nullptr, false, false},
    };
    Server();
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << int(test.unType) << " level " << test.nFeatureLevel);
        // Erased so that each case can tell a flag written as false from one not written at all; a
        // leftover from the case before would blur that.
        m_properties.Erase(m_host.ulHeadset, vr::Prop_DriverRequestsApplicationPause_Bool);
        m_host.nFeatureLevel = test.nFeatureLevel;
        TRLDashboardEventRecord_t event{};
        event.unEventType = test.unType;
        SendFromHeadset(event);

        const std::vector<Json::Value> messages = SystemLayerMessages();
        if (test.pchAction) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(JsonGetString(messages[0], "action"), test.pchAction);
            EXPECT_FALSE(JsonHasMember(messages[0], "dashboard_transform"));
            EXPECT_EQ(JsonGetString(messages[0], "controller_path", "missing"), "");
        } else {
            EXPECT_THAT(messages, IsEmpty());
        }
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        const bool bPause = m_properties.Get<bool>(
            m_host.ulHeadset, vr::Prop_DriverRequestsApplicationPause_Bool, &eError);
        EXPECT_EQ(eError == vr::TrackedProp_Success, test.bPauseWritten);
        EXPECT_EQ(bPause, test.bPause);
    }
    // The host outlives the cases, so its list gathers the calls of all six: it was told twice,
    // first false and then true.
    EXPECT_THAT(m_host.remoteRunning, ElementsAre(false, true));
    EXPECT_TRUE(HeadsetFlag(vr::Prop_DriverIsDrawingControllers_Bool) == false);
    EXPECT_TRUE(m_log.Contains("Unhandled VTE_DASHBOARD_ACTION evType 9"));
}

TEST_F(ServerMailbox, SystemFlagsFromTheHeadsetSetTheHeadsetsProperties) {
    Server();
    // One byte per flag, in the order pause, drawing controllers, reduced rendering.
    const std::array<uint8_t, 3> flags{1, 0, 1};
    m_headset.SetVariable(VTE_DRIVER_SYSTEM_FLAGS, flags.data(), flags.size());
    Exchange();
    EXPECT_TRUE(HeadsetFlag(vr::Prop_DriverRequestsApplicationPause_Bool));
    EXPECT_FALSE(HeadsetFlag(vr::Prop_DriverIsDrawingControllers_Bool));
    EXPECT_TRUE(HeadsetFlag(vr::Prop_DriverRequestsReducedRendering_Bool));
    EXPECT_TRUE(m_log.Contains("received VTE_DRIVER_SYSTEM_FLAGS 1 0 1"));
}

TEST_F(ServerMailbox, MailboxRequestsReachTheHeadset) {
    Server();
    Json::Value recenterRequest;
    recenterRequest["type"] = "handle_recenter";
    SendToServer(recenterRequest);
    // Filled with nines, so the four zeros must come from the received variable.
    std::array<uint8_t, 4> recenter{9, 9, 9, 9};
    EXPECT_EQ(m_headset.GetVariable(VTE_RECENTER, recenter.data(), recenter.size()), 4);
    EXPECT_THAT(recenter, ElementsAre(0, 0, 0, 0));

    Json::Value roomSetup;
    roomSetup["type"] = "tethra_room_setup";
    // The mode is cut to its low byte: 0x103 arrives as 3, and the other three bytes are zero.
    roomSetup["mode"] = 0x103;
    SendToServer(roomSetup);
    std::array<uint8_t, 4> mode{};
    EXPECT_EQ(m_headset.GetVariable(VTE_ROOM_SETUP, mode.data(), mode.size()), 4);
    EXPECT_THAT(mode, ElementsAre(3, 0, 0, 0));

    Json::Value click;
    click["type"] = "user_interaction_click_info";
    // The host's conversion divides these ticks by 1000, which gives the trlTs of 5000 checked
    // below; the button is passed on as it stands.
    click["ts"] = "5000000";
    click["button"] = "trigger";
    SendToServer(click);
    std::string sClick;
    ASSERT_GT(m_headset.GetVariableString(VTE_USER_INTERACTION_CLICK, sClick), 0);
    Json::Value received;
    ASSERT_EQ(Json_ParseString(sClick, received), JsonResult_Ok);
    EXPECT_EQ(JsonGetInt64(received, "trlTs"), 5000);
    EXPECT_EQ(JsonGetString(received, "button"), "trigger");
}

TEST_F(ServerMailbox, ARemoteOpenCarriesTheDevicePathAndTheStoredHeadPose) {
    // A 3x4 matrix with the translation in its last column. Sent row by row, the entries 0.25 and
    // -2 land at the indexes 0 * 4 + 3 = 3 and 2 * 4 + 3 = 11.
    vr::HmdMatrix34_t pose{{{1, 0, 0, 0.25f}, {0, 1, 0, 1.5f}, {0, 0, 1, -2}}};
    ASSERT_EQ(m_paths.Set(vr::k_ulRootPathContainer, "/dashboard_head_pose_from_standing", pose),
              vr::TrackedProp_Success);
    Server();
    Json::Value open;
    open["type"] = "remote_dashboard_open";
    open["whichDevice"] = 0;
    SendToServer(open);

    TRLDashboardEventRecord_t event{};
    // Of the 52 bytes, the 12 floats of the transform take 48 and the rest of the record takes 4.
    ASSERT_EQ(m_headset.GetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event)), 52);
    EXPECT_EQ(event.unEventType, TRLDashboardEvent_Open);
    EXPECT_EQ(event.unDevice, TRLDevicePath_Head);
    EXPECT_EQ(event.bTransformPresent, 1);
    EXPECT_FLOAT_EQ(event.transform[3], 0.25f);
    EXPECT_FLOAT_EQ(event.transform[11], -2);
}

TEST_F(ServerMailbox, TheUnifiedDashboardKeepsRemoteOpensAndCloses) {
    m_settings.Set("dashboard", "unifiedDashboard", true);
    Server();
    Json::Value open;
    open["type"] = "remote_dashboard_open";
    SendToServer(open);
    Server().OnDashboardActivated();
    Exchange();
    TRLDashboardEventRecord_t event{};
    // The -1 shows that neither the request nor the activation set the variable: in unified mode
    // both stay on the server's side.
    EXPECT_EQ(m_headset.GetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event)), -1);
    EXPECT_TRUE(m_log.Contains("remote_dashboard_open received during unified dashboard mode"));
}

TEST_F(ServerMailbox, ALostConnectionOpensTheDashboardWhenAsked) {
    m_settings.Set("driver_tethra", "openDashboardOnConnectionLoss", true);
    Server().OnConnectionLost();
    const std::vector<Json::Value> messages = SystemLayerMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(JsonGetString(messages[0], "action"), "open_dashboard");
    EXPECT_EQ(JsonGetString(messages[0], "controller_path", "missing"), "");
    EXPECT_TRUE(HeadsetFlag(vr::Prop_DriverRequestsReducedRendering_Bool));
}

TEST_F(ServerMailbox, TheTutorialIsRequestedOnceAndItsDismissalIsRemembered) {
    Server().RequestDashboardTutorial();
    Server().RequestDashboardTutorial();
    const std::vector<Json::Value> messages = SystemLayerMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(JsonGetString(messages[0], "type"), "request_dashboard_tutorial");
    EXPECT_EQ(JsonGetString(messages[0], "returnAddress"), "trl/driver");

    Json::Value dismissed;
    dismissed["type"] = "dashboard_tutorial_dismissed";
    SendToServer(dismissed);
    EXPECT_TRUE(m_settings.GetBool("driver_tethra", "requestedDashboardTutorialForHands", nullptr));
}

TEST_F(ServerMailbox, DebugRequestsAreAnsweredCompactly) {
    struct Case_t {
        const char* pchRequest;
        const char* pchReply;
    };
    // The prefix is matched regardless of case, and the id is echoed so that a caller can match
    // reply to request. Replies contain no extra spaces and list their members alphabetically, so
    // the texts can be compared whole.
    const Case_t k_cases[] = {
        {R"(trlserver:{"id":7,"method":"startcapture"})",
         R"({"error":"Missing required param \"path\"","id":7})"},
        {R"(TRLSERVER:{"id":8,"method":"startcapture","params":{"path":"/tmp/c"}})",
         R"({"id":8,"result":true})"},
        {R"(trlserver:{"id":9,"method":"stopcapture"})", R"({"id":9,"result":true})"},
        {R"(trlserver:{"id":1,"method":"reboot"})",
         R"({"error":"Unknown method: \"reboot\"","id":1})"},
    };
    for (const Case_t& test : k_cases) {
        std::array<char, 256> reply{};
        // The return value is false even for answered requests; the answer is in the buffer.
        EXPECT_FALSE(Server().HandleDebugRequest(test.pchRequest, reply.data(), reply.size()));
        EXPECT_STREQ(reply.data(), test.pchReply) << test.pchRequest;
    }
    EXPECT_THAT(m_host.captures, ElementsAre("/tmp/c"));

    std::array<char, 256> reply{};
    Server().HandleDebugRequest("trlserver:{", reply.data(), reply.size());
    EXPECT_THAT(reply.data(), testing::StartsWith(R"({"error":"Parse error: )"));
    // Cleared, because a request with another prefix leaves the buffer as it is, and the old text
    // would remain.
    reply = {};
    Server().HandleDebugRequest("other:{}", reply.data(), reply.size());
    EXPECT_STREQ(reply.data(), "");
}

TEST_F(ServerMailbox, AShaderParameterFileIsSentOnceItParses) {
    m_settings.Set("driver_tethra", "watchForShaderChanges", true);
    const std::string sFile = TempPath("resources/shaders/override_shader_params.json");
    // Reserved4 needs four numbers. With three the whole file is refused, and the well-formed
    // UniDither is not sent either.
    support::WriteFile(sFile, R"({"UniDither": [1, 2, 3], "Reserved4": [4, 5, 6]})");
    Server().CheckShaderOverrides();
    Exchange();
    TRLShaderParams_t params{};
    EXPECT_EQ(m_headset.GetVariable(VTE_SHADER_PARAMS, &params, sizeof(params)), -1);
    EXPECT_TRUE(m_log.Contains("Error: Failed to parse JSON."));

    support::WriteFile(sFile, R"({"UniDither": [1, 2, 3], "Reserved4": [4, 5, 6, 7]})");
    // A change within the file system's time resolution would go unseen.
    std::filesystem::last_write_time(sFile, std::filesystem::file_time_type::clock::now() +
                                                std::chrono::seconds(5));
    Server().CheckShaderOverrides();
    Exchange();
    ASSERT_EQ(m_headset.GetVariable(VTE_SHADER_PARAMS, &params, sizeof(params)), 104);
    EXPECT_EQ(params.unVersion, 3u);
    // UniDither fills the values 6 to 8, and Reserved4 the values 12 to 15.
    EXPECT_THAT(std::vector<float>(params.values.begin() + 6, params.values.begin() + 9),
                ElementsAre(1, 2, 3));
    EXPECT_THAT(std::vector<float>(params.values.begin() + 12, params.values.begin() + 16),
                ElementsAre(4, 5, 6, 7));
}

TEST_F(ServerMailbox, ShaderSourcesOverTheLimitAreRetriedAndSmallOnesSent) {
    m_settings.Set("driver_tethra", "watchForShaderChanges", true);
    // Together 40000 + 30000 = 70000 characters exceed 65536, so nothing is sent. The sources stay
    // due, and the second check reports the error again.
    support::WriteFile(TempPath("resources/shaders/cursor.vert"), std::string(40000, 'v'));
    support::WriteFile(TempPath("resources/shaders/cursor.frag"), std::string(30000, 'f'));
    Server().CheckShaderOverrides();
    Server().CheckShaderOverrides();
    const std::string sLog = m_log.Text();
    size_t unErrors = 0;
    for (size_t unAt = sLog.find("Shaders sum to > 64kB"); unAt != std::string::npos;
         unAt = sLog.find("Shaders sum to > 64kB", unAt + 1))
        ++unErrors;
    EXPECT_EQ(unErrors, 2u);

    support::WriteFile(TempPath("resources/shaders/cursor.frag"), "void main(){}");
    Server().CheckShaderOverrides();
    Exchange();
    std::string sValue;
    // A head of 24 bytes, then the vertex and fragment sources back to back without terminators:
    // 40037 bytes. The lengths in the head are what separates the two.
    ASSERT_EQ(m_headset.GetVariableString(VTE_SHADER_SOURCE, sValue), 24 + 40000 + 13);
    TRLShaderSourceHead_t head{};
    std::memcpy(&head, sValue.data(), sizeof(head));
    EXPECT_EQ(head.unShaderId, 3u);
    EXPECT_EQ(head.unVertexLength, 40000u);
    EXPECT_EQ(head.unFragmentLength, 13u);
    EXPECT_EQ(sValue.substr(24 + 40000), "void main(){}");
}

TEST_F(ServerMailbox, LinkPathsAreWrittenAndTheHeadPoseNeedsItsType) {
    EXPECT_EQ(MarkLinkEnvironment(&m_pathManager), vr::TrackedProp_Success);
    EXPECT_EQ(m_paths.Get<int32_t>(vr::k_ulRootPathContainer, "/is_link_environment"), 1);
    EXPECT_EQ(SetClientWillHandleDashboardState(&m_pathManager, true), vr::TrackedProp_Success);
    EXPECT_TRUE(
        m_paths.Get<bool>(vr::k_ulRootPathContainer, "/client_will_handle_dashboard_state"));
    EXPECT_EQ(StampLinkStreamPacketTime(&m_pathManager), vr::TrackedProp_Success);
    EXPECT_GT(m_paths.Get<uint64_t>(vr::k_ulRootPathContainer, "/link_stream_packet_time"), 0u);

    const vr::HmdMatrix34_t identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    // Zeroed, so the identity found afterwards must have been written by the call, which sets a
    // usable pose even when it returns false.
    vr::HmdMatrix34_t pose{};
    EXPECT_FALSE(GetDashboardHeadPoseFromStanding(nullptr, pose));
    EXPECT_EQ(std::memcmp(&pose, &identity, sizeof(pose)), 0);
    EXPECT_EQ(MarkLinkEnvironment(nullptr), vr::TrackedProp_Success);

    // A float under the pose's path: the stored type must match too, and the fallback is again the
    // identity.
    ASSERT_EQ(m_paths.Set(vr::k_ulRootPathContainer, "/dashboard_head_pose_from_standing", 2.0f),
              vr::TrackedProp_Success);
    EXPECT_FALSE(GetDashboardHeadPoseFromStanding(&m_pathManager, pose));
    EXPECT_EQ(std::memcmp(&pose, &identity, sizeof(pose)), 0);
}

} // namespace
