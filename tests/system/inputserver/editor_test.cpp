#include "support/system/runningsystem.h"
#include "tandril/applications.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

using namespace vr;
using namespace support;

namespace {

/// The test's process edits the bindings of a listed application that does not run.
class BindingEditor : public RunningSystem {
protected:
    ~BindingEditor() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Utility), VRInitError_None);
        const auto GetInterface = [](const char* pchVersion) {
            return VR_GetGenericInterface(pchVersion, nullptr);
        };
        InitInterfaceContext(GetInterface, false);
        ASSERT_EQ(m_mailbox.Register("editor"), VRMailboxError_None);

        WriteFile(TempPath("actions.json"),
                  R"({"actions": [{"name": "/actions/main/in/fire", "type": "boolean"}]})");
        WriteFile(
            TempPath("game.vrmanifest"),
            R"({"applications": [{"app_key": "game", "launch_type": "url", "url": "game://", "action_manifest_path": "actions.json",
            "default_bindings": [{"controller_type": "Lumetra_Controller", "url": "file:///listed.json"}]}]})");
        auto* pApplications = static_cast<IVRApplications*>(GetInterface(IVRApplications_Version));
        ASSERT_EQ(pApplications->AddApplicationManifest(TempPath("game.vrmanifest").c_str(), true),
                  VRApplicationError_None);
    }

    Json::Value Ask(const char* pchType, const std::string& sUrl = {}) {
        Json::Value message;
        message["type"] = pchType;
        message["returnAddress"] = m_mailbox.GetName();
        message["app_key"] = "game";
        message["controller_type"] = "lumetra_controller";
        message["url"] = sUrl;
        m_mailbox.SendJsonMessage("web_input", message);
        EXPECT_TRUE(
            WaitFor([&] { return m_mailbox.GetNextMessage(message) == VRMailboxError_None; }));
        return message;
    }

    Json::Value GetUrls() { return Ask("vr_input_get_actions")["bindings"]["lumetra_controller"]; }

    CVRMailboxBase m_mailbox;
};

TEST_F(BindingEditor, SeesTheDevices) {
    const Json::Value left = Ask("vr_input_get_state")["devices"][1];
    EXPECT_EQ(left["root_path"], "/user/hand/left");
    EXPECT_EQ(left["root_path_alt"], "/user/hand/right");
    EXPECT_EQ(left["side"], "left");
    EXPECT_EQ(left["is_connected"], true);
    EXPECT_EQ(left["controller_profile"]["controller_type"], "lumetra_controller");
    EXPECT_GT(left["components"].size(), 15u);
}

TEST_F(BindingEditor, ChoosesOnlyBindingsThatAreMeantForTheApplication) {
    EXPECT_EQ(GetUrls()["current_binding_url"], "file:///listed.json");

    const std::pair<std::string, bool> cases[] = {
        {"game", true}, {"another", false}, {"system.generated.a", true}};
    std::string sCurrent, sPrevious;
    for (const auto& [sFileKey, bAccepted] : cases) {
        WriteFile(TempPath(sFileKey),
                  R"({"controller_type": "lumetra_controller", "bindings": {}, "app_key": ")" +
                      sFileKey + "\"}");
        const std::string sUrl = MakeAbsoluteUrl(TempPath(sFileKey), {});
        EXPECT_EQ(Ask("vr_input_select_config", sUrl)["success"], bAccepted) << sFileKey;
        if (bAccepted)
            sPrevious = std::exchange(sCurrent, sUrl);

        const Json::Value urls = GetUrls();
        EXPECT_EQ(urls["current_binding_url"], sCurrent);
        EXPECT_EQ(urls["previous_binding_url"], sPrevious);
    }
}

} // namespace
