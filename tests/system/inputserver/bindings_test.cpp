#include "generated_proto/vr_input_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "os/process.h"
#include "support/paths/pathsystem.h"
#include "support/system/runningsystem.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcommon/sharedstate/inputstate.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

using namespace vr;
using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr char k_pchApp[] = "test.app";
constexpr char k_pchType[] = "lumetra_controller";

std::string MakeManifest(const std::string& sMembers = "", const char* pchAction = "fire") {
    return FormatString(R"({%s "actions": [{"name": "/actions/main/in/%s", "type": "boolean"}]})",
                        sMembers.c_str(), pchAction);
}

std::string DefaultBinding(const char* pchType, const char* pchFile) {
    return FormatString(R"("default_bindings": [{"controller_type": "%s", "binding_url": "%s"}],)",
                        pchType, pchFile);
}

std::string MakeBinding(const char* pchName, const char* pchType = k_pchType,
                        const char* pchMembers = "") {
    return FormatString(
        R"({%s "name": "%s", "controller_type": "%s", "bindings": {"/actions/main": {"sources": [
        {"path": "/user/hand/left/input/a", "mode": "button", "inputs": {"click": {"output": "/actions/main/in/fire"}}}]}}})",
        pchMembers, pchName, pchType);
}

/// The test's process is an application that speaks to the server without the client library.
class ServerBindings : public RunningSystem {
protected:
    void Connect(EVRApplicationType eType = VRApplication_Overlay) {
        ASSERT_EQ(m_client.emplace().Connect(
                      eType, [](CVRMsg_Connect& request) { request.set_app_key(k_pchApp); }),
                  VRInitError_None);
        m_view.emplace();
        ASSERT_TRUE(InputConnectionState_t::Open(m_connection, os::GetCurrentProcessId()));
        WriteFile(TempPath("default.json"), MakeBinding("default"));
    }

    uint32_t SetManifestPath(const std::string& sPath) {
        CVRMsg_Input_SetActionManifestPath request;
        request.set_action_manifest_path(sPath);
        return m_client->Request<VRMsg_Input_SetActionManifestPath>(request).error();
    }
    uint32_t SetManifest(const std::string& sText = MakeManifest(DefaultBinding(k_pchType,
                                                                                "default.json"))) {
        WriteFile(TempPath("actions.json"), sText);
        return SetManifestPath(TempPath("actions.json"));
    }
    uint32_t SetXrConfig(const std::optional<std::string>& sManifest,
                         const std::vector<std::string>& bindings = {}) {
        CVRMsg_Input_SetXrInputConfig request;
        if (sManifest)
            request.set_action_manifest_path(*sManifest);
        for (const std::string& sBinding : bindings)
            request.add_binding_json(sBinding);
        return m_client->Request<VRMsg_Input_SetXrInputConfig>(request).error();
    }
    void Choose(const std::string& sUrl) {
        SetSetting(k_pchApp, BuildCurrentBindingUrl(k_pchType, ActionBindingCategory_LumetraInput),
                   sUrl);
    }

    CVRMsg_Input_GetActionBindingsResponse GetBindings() {
        return m_client->Request<VRMsg_Input_GetActionBindings>();
    }

    /// "<controller type>:<name>" of each binding, once the loads have ended.
    std::vector<std::string> GetLoaded() {
        CVRMsg_Input_GetActionBindingsResponse response;
        uint32_t unSeen = 0;
        EXPECT_TRUE(WaitFor([&] {
            const uint32_t unCounter = m_connection.Lock()->unChangeCounter;
            return std::exchange(unSeen, unCounter) != unCounter &&
                   (response = GetBindings()).load_result() != response.LoadResult_Pending;
        }));
        std::vector<std::string> names;
        for (const std::string& sText : response.binding_json()) {
            Json::Value binding;
            Json_ParseString(sText, binding);
            names.push_back(JsonGetString(binding, "controller_type") + ":" +
                            JsonGetString(binding, "name"));
        }
        return names;
    }

    /// The error token of the next such event about the controllers' binding.
    std::string AwaitBindingEvent(EVREventType eType) {
        const auto event = m_client->WaitForEvent([&](const VREventRecord_t& each) {
            return each.eType == eType &&
                   Text(k_ulRootPathContainer, each.data.bindingLoad.ulNamePath) == k_pchType;
        });
        return event ? Text(event->data.bindingLoad.ulAppContainer,
                            event->data.bindingLoad.ulErrorPath)
                     : "no event";
    }
    std::string Text(PropertyContainerHandle_t ulContainer, PathHandle_t ulPath) {
        return m_view->paths.GetString(ulContainer, ulPath);
    }

    std::optional<CServerConnection> m_client;
    std::optional<PathClient_t> m_view;
    CSharedBlock<InputConnectionState_t> m_connection;
};

TEST_F(ServerBindings, AManifestBringsActionsAndBindingsAndAPressReachesItsPath) {
    Connect();
    EXPECT_EQ(SetManifestPath(""), VRInputError_InvalidParam);
    ASSERT_EQ(SetManifest(), VRInputError_None);
    const auto reloaded = m_client->WaitForEvent(VREvent_Input_ActionManifestReloaded);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(AwaitBindingEvent(VREvent_Input_BindingLoadSuccessful), "");
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:default"));

    const std::string sBinding = MakeBinding("default");
    const auto response = GetBindings();
    EXPECT_EQ(response.action_manifest_path(), TempPath("actions.json"));
    EXPECT_EQ(response.binding_crc(), ComputeCRC32(0, sBinding.data(), sBinding.size()));
    EXPECT_EQ(m_connection.Lock()->unBindingsChecksum, response.binding_crc());
    EXPECT_EQ(m_connection.Lock()->unFlags, InputConnectionState_t::Flag_Created);

    const CPathAccessor& paths = m_view->paths;
    ASSERT_EQ(DebugRequest(1, "input /input/a/click 1"), "ok");
    EXPECT_TRUE(
        paths.Get<InputValue_t>(k_ulRootPathContainer, "/user/hand/left/input/a/click").unBoolean);
    EXPECT_LT(
        paths.Get<InputValue_t>(k_ulRootPathContainer, "/user/hand/left/pose/tip").pose.m[2][3], 0);

    const auto ulApp = reloaded->data.bindingLoad.ulAppContainer;
    EXPECT_EQ(paths.Get<ActionProperty_t>(ulApp, "/actions/main/in/fire").eType,
              InputActionType_Boolean);
    SetManifest(MakeManifest("", "jump"));
    EXPECT_FALSE(paths.Has(ulApp, "/actions/main/in/fire"));
    EXPECT_EQ(AwaitBindingEvent(VREvent_Input_BindingLoadFailed),
              "#input_binding_load_failed_no_url");
    EXPECT_THAT(GetLoaded(), ElementsAre());
}

TEST_F(ServerBindings, ABrokenManifestIsReportedAndTheOldOneStays) {
    Connect();
    SetManifest();
    const std::string sGood = GetBindings().action_manifest_json();
    const std::pair<const char*, const char*> cases[] = {
        {"{ broken", "#ActionManifestError_JSONParseError"},
        {R"({"actions": [{"name": "no path"}]})", "#ActionManifestError_ManifestParseError"},
        {"", "#ActionManifestError_FileNotFound"},
    };
    for (const auto& [pchText, pchToken] : cases) {
        SetManifest(pchText);
        const auto event = m_client->WaitForEvent(VREvent_Input_ActionManifestLoadFailed);
        ASSERT_TRUE(event);
        EXPECT_EQ(Text(k_ulRootPathContainer, event->data.manifestLoad.ulErrorPath), pchToken);
        EXPECT_EQ(Text(k_ulRootPathContainer, event->data.manifestLoad.ulAppKeyPath), k_pchApp);
        EXPECT_EQ(GetBindings().action_manifest_json(), sGood);
        EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:default"));
    }
}

TEST_F(ServerBindings, TheSameManifestInAnotherFolderUsesThatFoldersBindings) {
    Connect();
    SetManifest();
    WriteFile(TempPath("other/actions.json"), ReadFile(TempPath("actions.json")));
    WriteFile(TempPath("other/default.json"), MakeBinding("other"));
    SetManifestPath(TempPath("other/actions.json"));
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:other"));
}

TEST_F(ServerBindings, AGenericBindingServesUntilTheUserChoosesAnother) {
    Connect();
    WriteFile(TempPath("generic.json"), MakeBinding("generic", "generic"));
    const std::string sManifest = MakeManifest(DefaultBinding("generic", "generic.json"));
    SetManifest(sManifest);
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:generic"));

    // With the store down, a shared binding is read from the user's copy of it.
    WriteFile(GetUserBindingFilePath(k_pchApp, k_pchType), MakeBinding("copy"));
    Choose("vr-input-craftyard://42");
    SetManifest(sManifest);
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:copy"));

    Choose(MakeAbsoluteUrl(TempPath("missing.json"), {}));
    SetManifest(sManifest);
    EXPECT_EQ(AwaitBindingEvent(VREvent_Input_BindingLoadFailed), "#input_binding_load_failed");
    EXPECT_THAT(GetLoaded(), ElementsAre());
}

TEST_F(ServerBindings, AChoiceThatIsTooOldGivesWayToTheDefault) {
    Connect();
    WriteFile(TempPath("old.json"),
              MakeBinding("old", k_pchType, R"("action_manifest_version": 1,)"));
    Choose(MakeAbsoluteUrl(TempPath("old.json"), {}));
    SetManifest(MakeManifest(DefaultBinding(k_pchType, "default.json") +
                             R"("version": 2, "minimum_required_version": 2,)"));
    ASSERT_TRUE(m_client->WaitForEvent(VREvent_Input_BindingSubscriptionChanged));
    EXPECT_NE(AwaitBindingEvent(VREvent_Input_BindingLoadFailed), "no event");
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:default"));
}

TEST_F(ServerBindings, AClientThatKeepsAskingIsCutOff) {
    Connect();
    SetManifest();
    AwaitBindingEvent(VREvent_Input_BindingLoadSuccessful);
    for (int nRequest = 1; nRequest < 100; ++nRequest)
        ASSERT_NE(GetBindings().load_result(),
                  CVRMsg_Input_GetActionBindingsResponse::LoadResult_Failed);
    EXPECT_EQ(GetBindings().load_result(),
              CVRMsg_Input_GetActionBindingsResponse::LoadResult_Failed);
}

// Another process writing over the numbers that the server publishes has the client ask at every
// frame: it is not cut off for that, and the numbers come back.
TEST_F(ServerBindings, AClientWhoseBlockIsWrittenOverIsServedOnAndTheBlockComesBack) {
    Connect();
    SetManifest();
    AwaitBindingEvent(VREvent_Input_BindingLoadSuccessful);
    ASSERT_THAT(GetLoaded(), ElementsAre("lumetra_controller:default"));
    const InputConnectionState_t published = *m_connection.Lock();
    for (uint32_t unRequest = 1; unRequest <= 250; ++unRequest) {
        {
            const auto pConnection = m_connection.Lock();
            pConnection->unBindingsChecksum = unRequest * 2654435761u;
            pConnection->unChangeCounter += unRequest;
            pConnection->unFlags = unRequest % 2 ? 0 : 0xff;
        }
        const auto response = GetBindings();
        ASSERT_EQ(response.load_result(), response.LoadResult_Loaded) << "request " << unRequest;
        ASSERT_EQ(response.binding_json_size(), 1);
    }
    const InputConnectionState_t mended = *m_connection.Lock();
    EXPECT_EQ(mended.unBindingsChecksum, published.unBindingsChecksum);
    EXPECT_EQ(mended.unChangeCounter, published.unChangeCounter);
    EXPECT_TRUE(mended.unFlags & InputConnectionState_t::Flag_Created);
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:default"));
}

TEST_F(ServerBindings, AnOverlaysClaimsLastAsLongAsItIsConnected) {
    Connect();
    CReadOnlySharedBlock<InputState_t> state;
    ASSERT_TRUE(state.Init());
    {
        const auto pConnection = m_connection.Lock();
        pConnection->claimedSources.fill(77);
        pConnection->unClaimedSourceCount = 100000;
    }
    ASSERT_TRUE(WaitFor([&] { return state.Lock()->unSourcePriorityCount == 1; }));
    EXPECT_EQ(state.Lock()->sourcePriorities[0].ulInputSource, 77u);
    m_client.reset();
    EXPECT_TRUE(WaitFor([&] { return state.Lock()->unSourcePriorityCount == 0; }));
}

TEST_F(ServerBindings, EachOpenXrConfigurationReplacesTheLast) {
    Connect(VRApplication_OpenXRInstance);
    ASSERT_EQ(SetXrConfig(MakeManifest(),
                          {MakeBinding("first"), "{ broken", MakeBinding("bad", "../unknown"),
                           MakeBinding("simple", "khr_simple_controller")}),
              VRInputError_None);
    EXPECT_THAT(GetLoaded(),
                ElementsAre("khr_simple_controller:simple", "lumetra_controller:first"));
    EXPECT_THAT(ReadFile(ConfigPath("openxr/test.app_khr_simple_controller_1_binding.json")),
                HasSubstr("simple"));

    // The first request's file for the controllers still exists, under another number.
    SetXrConfig(MakeManifest(), {MakeBinding("wand", "vive_controller"), MakeBinding("second")});
    EXPECT_THAT(GetLoaded(), ElementsAre("lumetra_controller:second", "vive_controller:wand"));

    EXPECT_EQ(SetXrConfig(std::nullopt), VRInputError_None);
    EXPECT_FALSE(GetBindings().has_action_manifest_json());
    EXPECT_EQ(m_connection.Lock()->unBindingsChecksum, 0u);

    EXPECT_EQ(SetXrConfig("{ broken"), VRInputError_InvalidParam);
    const auto event = m_client->WaitForEvent(VREvent_Input_ActionManifestLoadFailed);
    ASSERT_TRUE(event);
    EXPECT_EQ(Text(k_ulRootPathContainer, event->data.manifestLoad.ulErrorParameterPath), "OpenXR");
}

TEST_F(ServerBindings, OpenXrBindingsWithoutAFolderAreAnError) {
    Connect(VRApplication_OpenXRInstance);
    WriteFile(ConfigPath("openxr"), "in the way");
    EXPECT_NE(SetXrConfig(MakeManifest()), VRInputError_None);
}

} // namespace
