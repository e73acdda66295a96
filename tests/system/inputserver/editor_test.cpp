/*
 * Checks the binding requests that a page sends to the server's "web_input" mailbox. BindingEditor
 * starts the system, joins it as a utility and registers an application "game"; its Ask sends one
 * request, blocks until the answer comes and sets aside the file notices that arrive before it.
 * BindingSharing builds on that with a store client simulated by client.json, which a test
 * rewrites to switch users while the server runs. Connect has to follow the server's start, and
 * requests go one at a time, since answers are not matched to them.
 */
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
    // Undoes Connect in reverse order, so the mailbox leaves while the interfaces are still there.
    ~BindingEditor() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    void SetUp() override {
        RunningSystem::SetUp();
        Connect();
    }

    // Apart from SetUp, so that a derived fixture can start the server its own way first.
    void Connect() {
        ASSERT_EQ(VR_Init(VRApplication_Utility), VRInitError_None);
        const auto GetInterface = [](const char* pchVersion) {
            return VR_GetGenericInterface(pchVersion, nullptr);
        };
        InitInterfaceContext(GetInterface, false);
        ASSERT_EQ(m_mailbox.Register("editor"), VRMailboxError_None);

        WriteFile(TempPath("actions.json"),
                  R"({"actions": [{"name": "/actions/main/in/fire", "type": "boolean"}]})");
        // The controller type is capitalised here but asked for in lower case, so finding the
        // listed binding also shows that case does not matter.
        WriteFile(
            TempPath("game.vrmanifest"),
            R"({"applications": [{"app_key": "game", "launch_type": "url", "url": "game://", "action_manifest_path": "actions.json",
            "default_bindings": [{"controller_type": "Lumetra_Controller", "url": "file:///listed.json"}]}]})");
        auto* pApplications = static_cast<IVRApplications*>(GetInterface(IVRApplications_Version));
        ASSERT_EQ(pApplications->AddApplicationManifest(TempPath("game.vrmanifest").c_str(), true),
                  VRApplicationError_None);
    }

    // Adds the common fields to the message, overwriting any of the same name, and reuses it for
    // the reply. The first message that is not a file notice counts as the answer. A timeout
    // records a failure but still returns.
    Json::Value Ask(const char* pchType, const std::string& sUrl = {}, Json::Value message = {}) {
        message["type"] = pchType;
        message["returnAddress"] = m_mailbox.GetName();
        message["app_key"] = "game";
        message["controller_type"] = "lumetra_controller";
        message["url"] = sUrl;
        m_mailbox.SendJsonMessage("web_input", message);
        // The page also hears of each file that a save writes, before the save's answer.
        EXPECT_TRUE(WaitFor([&] {
            if (m_mailbox.GetNextMessage(message) != VRMailboxError_None)
                return false;
            if (JsonGetString(message, "type") != "pending_file_saved")
                return true;
            m_savedFiles.push_back(message);
            return false;
        }));
        return message;
    }

    Json::Value GetUrls() { return Ask("vr_input_get_actions")["bindings"]["lumetra_controller"]; }

    CVRMailboxBase m_mailbox;
    std::vector<Json::Value> m_savedFiles; ///< The "pending_file_saved" messages, oldest first.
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

// Traced: "game" becomes current with an empty previous URL, not the listed one; "another" is
// refused and changes nothing; "system.generated.a" becomes current and "game" previous.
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

class BindingSharing : public BindingEditor {
protected:
    // Skips BindingEditor's SetUp, because the store folder and the signed-in user must be in
    // place before the server starts.
    void SetUp() override {
        SetVariable("QUARN_STORE_DIR", TempPath());
        SignIn(7);
        StartServer({"-waitformonitor"}); // Only then is the store wanted.
        Connect();
    }

    // Replaces the whole file, so a call without a result also ends a failure set earlier.
    void SignIn(int nUser, int nResult = 1) {
        Json::Value client;
        client["running"] = true;
        client["userId"] = nUser;
        client["contentResult"] = nResult;
        ASSERT_TRUE(Json_WriteFile(TempPath("client.json"), client));
    }

    /// The item's URL, empty on failure.
    std::string Save(const char* pchName, int nSaveType) {
        Json::Value request;
        Json_ParseString(
            R"({"controller_type": "lumetra_controller", "category": "lumetra_input", "bindings": {}})",
            request["binding"]);
        // Set after the parsing, which fills the whole binding.
        request["binding"]["name"] = pchName;
        request["save_type"] = nSaveType;
        return Ask("vr_input_save_config", {}, request)["url"].asString();
    }

    // A set, so neither the order of the configs nor a repeated name shows.
    std::set<std::string> List() {
        const Json::Value reply = Ask("vr_input_query_configs");
        std::set<std::string> names;
        for (const Json::Value& config : reply["configs"])
            names.insert(config["name"].asString());
        return names;
    }
};

TEST_F(BindingSharing, EveryKindOfSaveTellsThePageOfItsFile) {
    constexpr int k_nAutosave = 0, k_nDeveloper = 1, k_nPersonal = 2, k_nPublic = 3,
                  k_nLocalFile = 4;
    // Saving is retried until the store answers with a URL; the notices of these attempts are then
    // dropped, so that the counts below start at zero.
    ASSERT_TRUE(WaitFor([&] { return !Save("first", k_nPublic).empty(); }));
    m_savedFiles.clear();
    for (const int nSaveType : {k_nAutosave, k_nDeveloper, k_nPersonal, k_nPublic, k_nLocalFile}) {
        Save("any", nSaveType);
        // The notice precedes the answer, so it is already here when Save returns. Stopping here
        // also keeps back() off an empty list.
        ASSERT_EQ(m_savedFiles.size(), 1u) << nSaveType;
        const Json::Value saved = m_savedFiles.back();
        EXPECT_EQ(JsonGetString(saved, "app_key"), "game") << nSaveType;
        EXPECT_EQ(JsonGetString(saved, "controller_type"), "lumetra_controller") << nSaveType;
        EXPECT_FALSE(ReadFile(JsonGetString(saved, "cache_path")).empty()) << nSaveType;
        m_savedFiles.clear();
    }
}

TEST_F(BindingSharing, OneUserPublishesAndAnotherChooses) {
    constexpr int k_nAutosave = 0, k_nPersonal = 2, k_nPublic = 3, k_nLimitExceeded = 25;
    using Names = std::set<std::string>;
    std::string sPublic;
    // Keeps the URL of the attempt that succeeded.
    ASSERT_TRUE(WaitFor([&] { return !(sPublic = Save("shared", k_nPublic)).empty(); }));
    const std::string sPersonal = Save("mine", k_nPersonal);
    const std::string sAutosave = Save("draft", k_nAutosave);
    // A user's second autosave takes the place of the first: same URL, new name, and "draft" is
    // gone from the list.
    EXPECT_EQ(Save("later draft", k_nAutosave), sAutosave);
    EXPECT_EQ(List(), (Names{"later draft", "mine", "shared"}));
    EXPECT_EQ(Ask("vr_input_delete_config", sAutosave)["success"], false);

    SignIn(8);
    EXPECT_EQ(List(), Names{"shared"});
    // Knowing the URL of another user's personal binding is not enough to choose it.
    EXPECT_EQ(Ask("vr_input_select_config", sPersonal)["success"], false);
    EXPECT_EQ(Ask("vr_input_select_config", sPublic)["success"], true);
    EXPECT_EQ(GetUrls()["current_binding_url"], sPublic);
    EXPECT_EQ(Ask("vr_input_delete_config", sPublic)["success"], false);

    // The store now reports a failure, so publishing yields no URL.
    SignIn(7, k_nLimitExceeded);
    EXPECT_EQ(Save("too much", k_nPublic), "");
    SignIn(7);
    EXPECT_EQ(Ask("vr_input_delete_config", sPublic)["success"], true);
    // Neither the deleted "shared" nor the failed "too much" is listed.
    EXPECT_EQ(List(), (Names{"later draft", "mine"}));
}

} // namespace
