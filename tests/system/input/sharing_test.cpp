#include "system/input/inputapplication.h"
#include "tandril/mailbox.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/json.h"

#include <filesystem>

using namespace vr;
using support::WaitFor;

namespace {

/// A running application whose bindings users share through the store.
class SharedBindings : public InputApplication {
protected:
    void SetUp() override {
        SetVariable("QUARN_STORE_DIR", TempPath("store"));
        SignIn(7);
        StartSystem({"-waitformonitor"}); // Only then is the store wanted.
        Become(VRApplication_Scene);
        ASSERT_EQ(
            Mailboxes().RegisterMailbox("sharing_test", &m_ulMailbox, m_rchName, sizeof(m_rchName)),
            VRMailboxError_None);
    }

    static IVRMailbox& Mailboxes() { return Get<IVRMailbox>(IVRMailbox_Version); }

    /// With bRunning false, the store client goes away.
    void SignIn(int nUser, bool bRunning = true) {
        Json::Value client;
        client["running"] = bRunning;
        client["userId"] = nUser;
        ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), client));
    }

    /// As the binding editor asks the server, about this application's controllers.
    Json::Value Ask(const char* pchType, Json::Value message = {}) {
        message["type"] = pchType;
        message["returnAddress"] = m_rchName;
        message["app_key"] = OwnKey();
        message["controller_type"] = "lumetra_controller";
        EXPECT_EQ(Mailboxes().SendMailboxMessage(m_ulMailbox, "web_input",
                                                 Json_ToCompactString(message).c_str()),
                  VRMailboxError_None);
        char rchReply[16384];
        uint32_t unSize;
        Json::Value reply;
        if (WaitFor([&] {
                return !Mailboxes().GetNextMessage(m_ulMailbox, rchReply, sizeof(rchReply),
                                                   &unSize);
            }))
            Json_ParseString(rchReply, reply);
        return reply;
    }

    /// The URL of the public item, empty when the store refused it.
    std::string Publish(const char* pchName) {
        Json::Value request;
        Json_ParseString(R"({"controller_type": "lumetra_controller", "category": "lumetra_input",
          "bindings": {"/actions/main": {"sources": [{"path": "/user/hand/right/input/b",
            "mode": "button", "inputs": {"click": {"output": "/actions/main/in/fire"}}}]}}})",
                         request["binding"]);
        request["binding"]["name"] = pchName;
        request["save_type"] = 3;
        return Ask("vr_input_save_config", request)["url"].asString();
    }

    std::vector<std::string> List() {
        std::vector<std::string> names;
        const Json::Value reply = Ask("vr_input_query_configs");
        for (const Json::Value& config : reply["configs"])
            names.push_back(config["name"].asString());
        std::ranges::sort(names);
        return names;
    }

    /// Whether "b" fires, as the shared binding has it and the application's own does not.
    bool WaitForTheSharedBinding() {
        Operate(k_unRightHand, "b/click 1");
        const bool bFires =
            WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bState; });
        Operate(k_unRightHand, "b/click 0");
        return bFires;
    }

    MailboxHandle_t m_ulMailbox = 0;
    char m_rchName[128] = "";
};

TEST_F(SharedBindings, AnotherUsersChoiceStaysWhenTheStoreIsDown) {
    UseManifest();
    std::string sPublic;
    ASSERT_TRUE(WaitFor([&] { return !(sPublic = Publish("shared")).empty(); }));
    // What the publisher saved is no longer on this machine; the choice brings it back.
    const std::string sCopy = GetUserBindingFilePath(OwnKey(), "lumetra_controller");
    std::filesystem::remove(sCopy);

    SignIn(8);
    EXPECT_THAT(List(), testing::Contains("shared"));
    Json::Value choice;
    choice["url"] = sPublic;
    ASSERT_EQ(Ask("vr_input_select_config", choice)["success"], true);
    EXPECT_TRUE(WaitForTheSharedBinding());
    EXPECT_EQ(Ask("vr_input_delete_config", choice)["success"], false);
    EXPECT_TRUE(support::WaitFor([&] { return !support::ReadFile(sCopy).empty(); }));

    SignIn(8, false);
    ASSERT_TRUE(WaitForServerLog("[Quarn] Quarn API unavailable"));
    Become(VRApplication_Scene);
    ASSERT_EQ(Input().SetActionManifestPath(WriteManifest().c_str()), VRInputError_None);
    EXPECT_TRUE(WaitForTheSharedBinding());
}

} // namespace
