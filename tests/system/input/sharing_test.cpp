#include "system/input/inputapplication.h"
#include "tandril/mailbox.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/files.h"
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
        StartApplication();
    }

    /// Connects anew, and sets the manifest.
    void StartApplication() {
        Become(VRApplication_Scene);
        ASSERT_EQ(
            Mailboxes().RegisterMailbox("sharing_test", &m_ulMailbox, m_rchName, sizeof(m_rchName)),
            VRMailboxError_None);
        ASSERT_EQ(Input().SetActionManifestPath(WriteManifest().c_str()), VRInputError_None);
    }

    static IVRMailbox& Mailboxes() { return Get<IVRMailbox>(IVRMailbox_Version); }

    /// With bRunning false, the store client goes away. While it holds its notices, nothing that
    /// was asked of it is answered.
    void SignIn(int nUser, bool bRunning = true, bool bHoldNotices = false) {
        Json::Value client;
        client["running"] = bRunning;
        client["userId"] = nUser;
        client["holdNotices"] = bHoldNotices;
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
        // A save's file is announced before its answer.
        EXPECT_TRUE(WaitFor([&] {
            return !Mailboxes().GetNextMessage(m_ulMailbox, rchReply, sizeof(rchReply), &unSize) &&
                   Json_ParseString(rchReply, reply) == JsonResult_Ok &&
                   JsonGetString(reply, "type") != "pending_file_saved";
        }));
        return reply;
    }

    static constexpr int k_nAutosave = 0, k_nPublic = 3;

    /// The URL of the item, empty when the store refused it.
    std::string Publish(const char* pchName, int nSaveType = k_nPublic) {
        Json::Value request;
        Json_ParseString(R"({"controller_type": "lumetra_controller", "category": "lumetra_input",
          "bindings": {"/actions/main": {"sources": [{"path": "/user/hand/right/input/b",
            "mode": "button", "inputs": {"click": {"output": "/actions/main/in/fire"}}}]}}})",
                         request["binding"]);
        request["binding"]["name"] = pchName;
        request["save_type"] = nSaveType;
        return Ask("vr_input_save_config", request)["url"].asString();
    }

    /// The names of the store's items that the user may choose, in the order offered.
    std::vector<std::string> List() {
        std::vector<std::string> names;
        const Json::Value reply = Ask("vr_input_query_configs");
        for (const Json::Value& config : reply["configs"]) {
            if (IsCraftyardUrl(config["url"].asString()))
                names.push_back(config["name"].asString());
        }
        return names;
    }

    /// The store's record of the item.
    std::string ItemPath(const std::string& sUrl) {
        return TempPath("store/items/" + std::to_string(GetCraftyardItemIdFromUrl(sUrl)) + ".json");
    }

    /// Whether the control fires, once the bindings that make it do so are in use.
    bool WaitUntilFires(const std::string& sControl) {
        Operate(k_unRightHand, sControl + "/click 1");
        const bool bFires =
            WaitFor([] { return Update() == VRInputError_None && Digital("in/fire").bState; });
        Operate(k_unRightHand, sControl + "/click 0");
        return bFires;
    }

    /// Whether the control fires with the bindings that are in use now.
    bool Fires(const std::string& sControl) {
        Operate(k_unRightHand, sControl + "/click 1");
        const bool bFires = Update() == VRInputError_None && Digital("in/fire").bState;
        Operate(k_unRightHand, sControl + "/click 0");
        return bFires;
    }

    /// The shared binding has "b" fire; the application's own has "a".
    bool WaitForTheSharedBinding() { return WaitUntilFires("b"); }

    MailboxHandle_t m_ulMailbox = 0;
    char m_rchName[128] = "";
};

TEST_F(SharedBindings, AnotherUsersChoiceStaysWhenTheStoreIsDown) {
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
    StartApplication();
    EXPECT_TRUE(WaitForTheSharedBinding());
}

TEST_F(SharedBindings, TheMostPlayedComeFirstAndPlayingCounts) {
    std::string sOld;
    ASSERT_TRUE(WaitFor([&] { return !(sOld = Publish("old")).empty(); }));
    const std::string sNew = Publish("new");
    Json::Value item;
    ASSERT_EQ(Json_ReadFile(ItemPath(sOld), item), JsonResult_Ok);
    item["secondsPlayed"] = 50;
    ASSERT_TRUE(Json_WriteFile(ItemPath(sOld), item));

    // What is published becomes the choice; the application's own binding takes its place.
    Json::Value choice;
    choice["url"] = "file://" + TempPath("hands.json");
    ASSERT_EQ(Ask("vr_input_select_config", choice)["success"], true);

    SignIn(8);
    EXPECT_THAT(List(), testing::ElementsAre("old", "new"));
    choice["url"] = sNew;
    ASSERT_EQ(Ask("vr_input_select_config", choice)["success"], true);
    ASSERT_TRUE(WaitForTheSharedBinding());

    // The time that an application used the item is counted once it stops.
    ASSERT_EQ(Json_ReadFile(ItemPath(sNew), item), JsonResult_Ok);
    EXPECT_FALSE(item.isMember("secondsPlayed"));
    VR_ShutdownInternal();
    EXPECT_TRUE(WaitFor([&] {
        return Json_ReadFile(ItemPath(sNew), item) == JsonResult_Ok &&
               item.isMember("secondsPlayed");
    }));
}

TEST_F(SharedBindings, FilesInTheImportsFolderAreOfferedForTheirControllers) {
    const std::string sImports = GetUserDocumentsPath() + "/lumetra/input/imports/";
    support::WriteFile(sImports + "mine.json",
                       R"({"controller_type": "lumetra_controller", "name": "mine",
                           "bindings": {}})");
    support::WriteFile(
        sImports + "other.json",
        R"({"controller_type": "vive_controller", "name": "other", "bindings": {}})");
    support::WriteFile(sImports + "broken.json", "{ broken");

    std::vector<std::string> imported;
    ASSERT_TRUE(WaitFor([&] {
        const Json::Value reply = Ask("vr_input_query_configs");
        imported.clear();
        for (const Json::Value& config : reply["configs"]) {
            if (config["url"].asString().find("/imports/") != std::string::npos)
                imported.push_back(config["name"].asString() +
                                   (config["owned"].asBool() ? "*" : ""));
        }
        return reply["success"].asBool();
    }));
    EXPECT_THAT(imported, testing::ElementsAre("mine*"));
}

TEST_F(SharedBindings, OnlyADraftIsTriedOutAtOnce) {
    ASSERT_TRUE(WaitUntilFires("a"));
    ASSERT_TRUE(WaitFor([&] { return !Publish("shared").empty(); }));
    EXPECT_FALSE(Fires("b"));
    ASSERT_NE(Publish("draft", k_nAutosave), "");
    EXPECT_TRUE(WaitForTheSharedBinding());
}

TEST_F(SharedBindings, ALateAnswerAboutAnEarlierChoiceChangesNothing) {
    std::string sPublic;
    ASSERT_TRUE(WaitFor([&] { return !(sPublic = Publish("shared")).empty(); }));
    Json::Value choice;
    choice["url"] = sPublic;
    ASSERT_EQ(Ask("vr_input_select_config", choice)["success"], true);
    ASSERT_TRUE(WaitForTheSharedBinding());

    // The application comes back while the store keeps the item to itself, and the user then
    // chooses a file of their own.
    SignIn(7, true, true);
    StartApplication();
    support::WriteFile(TempPath("chosen.json"), R"({"controller_type": "lumetra_controller",
      "bindings": {"/actions/main": {"sources": [{"path": "/user/hand/right/input/grip",
        "mode": "button", "inputs": {"click": {"output": "/actions/main/in/fire"}}}]}}})");
    choice["url"] = "file://" + TempPath("chosen.json");
    ASSERT_EQ(Ask("vr_input_select_config", choice)["success"], true);
    ASSERT_TRUE(WaitUntilFires("grip"));

    const auto CountItemLoads = [&] {
        const std::string sLog = support::ReadFile(LogPath("trackhub.txt"));
        size_t unCount = 0;
        for (size_t unAt = 0; (unAt = sLog.find("store/installed/", unAt)) != sLog.npos; ++unAt)
            ++unCount;
        return unCount;
    };
    const size_t unLoadsBefore = CountItemLoads();
    SignIn(7);
    ASSERT_TRUE(WaitFor([&] { return CountItemLoads() > unLoadsBefore; }));
    EXPECT_FALSE(Fires("b"));
    EXPECT_TRUE(Fires("grip"));
}

} // namespace
