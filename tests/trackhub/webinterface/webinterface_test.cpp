/*
 * Starts a whole system and talks to its web interface over real HTTP and WebSocket connections,
 * then checks statuses, headers, JSON bodies, frames and lines of the server's log. Cases on
 * WebSystem get a running server and use its helpers to send requests and wait for frames; two
 * fixtures derived from it put a driver folder with pages in place from their constructors.
 * WebPortTaken instead starts the system inside the test, since the port must be occupied first.
 * Where a check needs an application, an event or a log message, the test also reaches the server
 * through the client library or its pipe.
 */
#include "generated_proto/vr_session_messages.pb.h"
#include "quarn_api64/weblink/loopback.h"
#include "support/drivers/driversystem.h"
#include "tandril/applications.h"
#include "tandril/mailbox.h"
#include "tandril/tandril_api.h"
#include "trackhub/webinterface/webconsoles.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "websystem.h"

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using support::WebSystem;
using testing::HasSubstr;

/// Connects as a utility process and adds the manifest until the server ends. Null on a failure.
vr::IVRApplications* ConnectAndAdd(const std::string& sManifest) {
    // This program does not link protocol buffers, so the client library brings them in and takes
    // them away again; their start-up tables, which they never free, would then count as a leak.
    dlopen("libprotobuf-lite.so.32", RTLD_NOW | RTLD_NODELETE);
    if (vr::VR_Init(vr::VRApplication_Utility) != vr::VRInitError_None)
        return nullptr;
    auto* pApplications = static_cast<vr::IVRApplications*>(
        vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    // The call gives an error code that is zero on success, so a nonzero result becomes null. The
    // interface belongs to the connection, and a caller must be done with it before
    // VR_ShutdownInternal().
    return pApplications->AddApplicationManifest(sManifest.c_str(), true) ? nullptr : pApplications;
}

// Each row changes one header of an otherwise acceptable request, so a refusal can only come from
// that header. A refused row must give both the status and the log line that names its rule.
TEST_F(WebSystem, TheGateRefusesForeignHostsOriginsAndSecretsEachWithALogLine) {
    const std::string sPort = std::to_string(Port());
    const std::string sSecret = Secret();
    // Secret() gives an empty string when the shared state cannot be opened, and the rows for the
    // right and the wrong secret would then test nothing.
    ASSERT_FALSE(sSecret.empty());
    struct Case_t {
        const char* pchWhat;
        std::map<std::string, std::string> headers;
        int nStatus;
        // Null for a request that must be answered; no log line is then looked for.
        const char* pchRule;
    };
    // The near misses matter most. A 1 before the port's digits, as 8123 becomes 18123, leaves the
    // address right and only the port wrong; a 1 after the secret keeps the right secret as a
    // prefix, so a comparison that stops early would accept it. A request with no secret header at
    // all passes, as the first row shows, but one with a blank header does not.
    const Case_t cases[] = {
        {"own host", {}, 200, nullptr},
        {"localhost", {{"Host", "localhost:" + sPort}}, 200, nullptr},
        {"no host", {{"Host", ""}}, 403, "the Host is not"},
        {"foreign host", {{"Host", "evil.example"}}, 403, "the Host is not"},
        {"another port", {{"Host", "127.0.0.1:1" + sPort}}, 403, "the Host is not"},
        {"own origin", {{"Origin", "http://localhost:" + sPort}}, 200, nullptr},
        {"foreign origin", {{"Origin", "http://evil.example"}}, 403, "the Origin is not"},
        {"origin on another port", {{"Origin", "http://127.0.0.1:8080"}}, 403, "the Origin is not"},
        {"right secret", {{"x-lumetra-secret", sSecret}}, 200, nullptr},
        {"wrong secret", {{"x-lumetra-secret", sSecret + "1"}}, 403, "the secret is wrong"},
        {"empty secret", {{"x-lumetra-secret", " "}}, 403, "the secret is wrong"},
    };
    for (const Case_t& test : cases) {
        EXPECT_EQ(Get("/index.html", test.headers).nStatus, test.nStatus) << test.pchWhat;
        if (test.pchRule) {
            EXPECT_TRUE(WaitForServerLog(std::string("Refused GET /index.html: ") + test.pchRule))
                << test.pchWhat;
        }
    }

    int nStatus = 0;
    // The upgrade to a WebSocket must pass the same rules as a plain GET. Connect() then gives
    // null and hands back the HTTP status of the refusal through its second argument.
    EXPECT_FALSE(CWebSocketClient::Connect(
        {.unPort = Port(), .headers = {{"Origin", "http://evil.example"}}}, &nStatus));
    EXPECT_EQ(nStatus, 403);
    EXPECT_TRUE(WaitForServerLog("Refused GET /mailbox: the Origin is not"));
}

/// A driver that fails to load but still lends its resources, with an overlay list that names
/// one page for the headset.
class WebSystemWithDriverPages : public WebSystem {
protected:
    // googletest runs the constructor before SetUp(), so the folder, its pages and its
    // registration are in place by then.
    WebSystemWithDriverPages() {
        const std::string sFolder = TempPath("webpages");
        support::WriteDriverFolder(sFolder, "webpages", "");
        // A URL below /webpages/ maps to the driver's resources folder, so
        // /webpages/desk/index.html is resources/desk/index.html. Only the page of type "overlay"
        // counts as a headset page; its URL names a folder and covers the index.html in it.
        support::WriteFile(sFolder + "/resources/webhelperoverlays.json",
                           R"({"headsetpage": {"type": "overlay", "url": "/webpages/headset/"},
                               "deskpage": {"type": "window", "url": "/webpages/desk/index.html"}})");
        support::WriteFile(sFolder + "/resources/headset/index.html", "headset");
        support::WriteFile(sFolder + "/resources/desk/index.html", "desk");
        // Lies in the temporary folder beside the driver's own folder, not below its resources.
        support::WriteFile(TempPath("secret.txt"), "outside every root");
        AddExternalDriver(sFolder);
    }
};

TEST_F(WebSystemWithDriverPages, PathsThatLeaveARootAreNotFound) {
    // Three groups: pages that exist, paths that climb out of a root, and paths with an encoded
    // NUL. The climbing paths come plain, with encoded dots (%2e), with encoded slashes (%2f) and
    // with encoded backslashes (%5c), because a check made before decoding would miss the last
    // three. A NUL gives 400 and not 404: taken as a C string, "/index.html%00" would end at the
    // NUL and name a page that exists.
    const std::pair<const char*, int> cases[] = {
        {"/index.html", 200},
        {"/", 200},
        {"/system/safe_mode_driver_whitelist.json", 200},
        {"/webpages/desk/index.html", 200},
        {"/webpages/desk/", 200},
        {"/nothing/here.html", 404},
        {"/../../../../../../etc/passwd", 404},
        {"/system/../../../../../../etc/passwd", 404},
        {"/system/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404},
        {"/system/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd", 404},
        {"/webpages/..%5c..%5c..%5ctmp%5csecret.txt", 404},
        {"/webpages/%00/desk/index.html", 400},
        {"/index.html%00", 400},
        {"/webpages/desk/index.html%00.png", 400},
        {"/api/settings%00?section=power", 400},
    };
    for (const auto& [pchPath, nStatus] : cases)
        EXPECT_EQ(Get(pchPath).nStatus, nStatus) << pchPath;
    // The status alone would not show which root answered; the body proves that it was the
    // driver's file.
    EXPECT_EQ(Get("/webpages/desk/index.html").sBody, "desk");
}

/// The pages' driver, which has only resources, ahead of every other in load order.
class WebSystemWithRaisedDriverPages : public WebSystemWithDriverPages {
protected:
    WebSystemWithRaisedDriverPages() {
        // The base constructor has already made the folder. This write has to come after it, so
        // that the manifest with resourceOnly is the one that stays.
        support::WriteFile(TempPath("webpages/driver.vrdrivermanifest"),
                           R"({"resourceOnly": true})");
        // The driver's settings section is its name after "driver_". The test below checks that 5
        // is above the headset driver's priority, without which the order would prove nothing.
        SetSetting("driver_webpages", "loadPriority", 5);
    }
};

TEST_F(WebSystemWithRaisedDriverPages, TheDriverListShowsEachDriverInLoadOrder) {
    const Json::Value report = GetJson("/api/drivers");
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& driver : JsonAsArray(JsonMember(report, "drivers")))
        byName[JsonGetString(JsonMember(driver, "manifest"), "name")] = driver;
    // operator[] on the map would quietly add a null entry for a missing driver, so both names are
    // checked before they are looked up. The two references stay valid together because a std::map
    // does not move its entries.
    ASSERT_TRUE(byName.contains("webpages") && byName.contains("null"));
    const Json::Value& pages = byName["webpages"];
    const Json::Value& headset = byName["null"];
    EXPECT_EQ(JsonGetInt32(pages, "load_priority"), 5);
    // The id follows the load order: the raised driver comes first and has 0, so the headset's
    // driver must have a larger one.
    EXPECT_EQ(JsonGetInt32(pages, "id"), 0);
    EXPECT_TRUE(JsonGetBool(JsonMember(pages, "manifest"), "resourceOnly"));
    EXPECT_LT(JsonGetInt32(headset, "load_priority"), 5);
    EXPECT_GT(JsonGetInt32(headset, "id"), 0);
    for (const char* pchFlag : {"enabled", "enabled_by_default", "on_safemode_whitelist"})
        EXPECT_TRUE(JsonGetBool(headset, pchFlag)) << pchFlag;
    // The last argument is the value for a missing member. With true there, a report that leaves
    // the flag out fails the check instead of passing as false.
    for (const char* pchFlag : {"blocked_by_safe_mode", "always_activate"})
        EXPECT_FALSE(JsonGetBool(headset, pchFlag, true)) << pchFlag;

    // A driver with nothing to load is not among the plain manifests.
    std::vector<std::string> plain;
    for (const Json::Value& manifest : JsonAsArray(JsonMember(report, "manifests")))
        plain.push_back(JsonGetString(manifest, "name"));
    EXPECT_THAT(plain, testing::Contains("null"));
    EXPECT_THAT(plain, testing::Not(testing::Contains("webpages")));
}

TEST_F(WebSystemWithDriverPages, OnlyPagesOfThisServerMayFrameItsAnswers) {
    // The list mixes kinds of answer on purpose: pages, a JSON route, a 404 and, for the headset
    // page asked for without the secret, a 403. An error answer must carry both headers too.
    for (const char* pchPath : {"/index.html", "/lumetra/", "/console/", "/api/applications",
                                "/nothing/here.html", "/webpages/headset/index.html"}) {
        support::HttpResponse_t answer = Get(pchPath);
        EXPECT_EQ(answer.headers["content-security-policy"], "frame-ancestors 'self'") << pchPath;
        EXPECT_EQ(answer.headers["x-frame-options"], "SAMEORIGIN") << pchPath;
    }
}

TEST_F(WebSystemWithDriverPages, HeadsetPagesAndTheFullDeviceReportNeedTheSecret) {
    EXPECT_EQ(Get("/webpages/headset/index.html").nStatus, 403);
    EXPECT_TRUE(WaitForServerLog(
        "Refused GET /webpages/headset/index.html: a headset page needs the secret"));
    // The same path with the secret is served, so the 403 above came from the missing secret and
    // not from a missing file.
    const support::HttpResponse_t page =
        Get("/webpages/headset/index.html", {{"x-lumetra-secret", Secret()}});
    EXPECT_EQ(page.nStatus, 200);
    EXPECT_EQ(page.sBody, "headset");

    // Both forms of the report answer with 200 and differ in content: the "restricted" member says
    // which one it is.
    const Json::Value restricted = GetJson("/api/devices");
    const Json::Value full = GetJson("/api/devices", {{"x-lumetra-secret", Secret()}});
    EXPECT_TRUE(JsonGetBool(restricted, "restricted"));
    EXPECT_FALSE(JsonGetBool(full, "restricted"));
    // Index 0 is the headset's in this API, so both references describe the same device in the two
    // reports.
    const Json::Value& headset = JsonElement(JsonMember(restricted, "devices"), 0);
    const Json::Value& fullHeadset = JsonElement(JsonMember(full, "devices"), 0);
    // The serial number is in both forms and the display frequency only in the full one. The first
    // pair shows that the short form still describes the device; the second shows that it leaves
    // properties out.
    EXPECT_TRUE(JsonHasMember(JsonMember(headset, "properties"), "Prop_SerialNumber_String"));
    EXPECT_TRUE(JsonHasMember(JsonMember(fullHeadset, "properties"), "Prop_SerialNumber_String"));
    EXPECT_FALSE(JsonHasMember(JsonMember(headset, "properties"), "Prop_DisplayFrequency_Float"));
    EXPECT_TRUE(
        JsonHasMember(JsonMember(fullHeadset, "properties"), "Prop_DisplayFrequency_Float"));
}

TEST_F(WebSystem, TheReportsListOnlyDevicesThatArePresentAndApplicationsThatAPersonMayStart) {
    // A connected utility process gets an entry of the server's own, which nobody can start.
    support::WriteFile(TempPath("game.vrmanifest"), R"({"applications": [{"app_key": "test.game",
        "launch_type": "url", "url": "game://", "strings": {"en_us": {"name": "Orbit"}}}]})");
    vr::IVRApplications* pApplications = ConnectAndAdd(TempPath("game.vrmanifest"));
    ASSERT_NE(pApplications, nullptr);
    std::vector<std::string> listed;
    for (uint32_t unIndex = 0; unIndex < pApplications->GetApplicationRecordCount(); ++unIndex) {
        // A fresh zeroed buffer for each index, so a call that fails adds an empty key and not the
        // key of the entry before.
        std::array<char, vr::k_unMaxApplicationKeyLength> key{};
        pApplications->GetApplicationKeyAtIndex(unIndex, key.data(), key.size());
        listed.emplace_back(key.data());
    }
    // Proves that the server does hold a generated entry at this moment. Without it, its absence
    // from the web report below would mean nothing.
    ASSERT_THAT(listed, testing::Contains(testing::StartsWith("system.generated.")));

    std::vector<std::string> startable;
    const Json::Value applications = GetJson("/api/applications");
    for (const Json::Value& application : JsonAsArray(applications))
        startable.push_back(JsonGetString(application, "app_key"));
    // ElementsAre demands exactly this one key, so any further entry in the report fails the test.
    EXPECT_THAT(startable, testing::ElementsAre("test.game"));
    // The connection ends only after the web report has been fetched, because the generated entry
    // is there for a connected process.
    vr::VR_ShutdownInternal();

    // The simulated headset and its two controllers, and none of the empty indexes.
    for (const bool bFull : {false, true}) {
        // The short and the full report must list the same number of devices; the secret changes
        // what is told of a device, not whether it is listed.
        const Json::Value report =
            GetJson("/api/devices",
                    bFull ? std::map<std::string, std::string>{{"x-lumetra-secret", Secret()}}
                          : std::map<std::string, std::string>{});
        const Json::Value& devices = JsonMember(report, "devices");
        ASSERT_EQ(devices.size(), 3u) << bFull;
        for (const Json::Value& device : JsonAsArray(devices))
            EXPECT_FALSE(JsonMember(device, "properties").empty()) << bFull;
    }
}

TEST_F(WebSystem, JsonRoutesAnswerAndOnlyPostChangesSettings) {
    EXPECT_TRUE(GetJson("/api/localization/flat").isObject());
    EXPECT_TRUE(GetJson("/api/localization/byroot").isObject());
    EXPECT_TRUE(GetJson("/api/applications").isArray());
    // An application that names no manifest has the runtime's legacy actions.
    const Json::Value manifest = GetJson("/api/actionmanifest?app_key=no.such.app");
    EXPECT_EQ(JsonGetString(manifest, "app_key"), "no.such.app");
    EXPECT_TRUE(JsonMember(manifest, "actions").isArray());
    EXPECT_EQ(Get("/api/nothing").nStatus, 404);

    // Plain auto deduces a value, so the lambda returns a copy that outlives the parsed report it
    // was taken from.
    const auto ReadSetting = [this] {
        return JsonMember(GetJson("/api/settings?section=webtest&key=volume"), "value");
    };
    // A GET that carries a value is answered like any other read. The 200 is therefore no sign of
    // a write, and the read after it must not show 0.25.
    EXPECT_EQ(Get("/api/settings?section=webtest&key=volume&value=0.25").nStatus, 200);
    EXPECT_EQ(ReadSetting(), Json::Value(""));

    // The good write comes first and the three bad ones after it: no value, a value that is an
    // array, and a body that is not JSON. The read after the loop must still give 0.25, which
    // shows that a 400 leaves the stored setting alone.
    const std::pair<std::string, int> writes[] = {
        {R"({"section": "webtest", "key": "volume", "value": 0.25})", 200},
        {R"({"section": "webtest", "key": "volume"})", 400},
        {R"({"section": "webtest", "key": "volume", "value": [1]})", 400},
        {"not json", 400},
    };
    for (const auto& [sBody, nStatus] : writes) {
        EXPECT_EQ(support::SendHttpRequest(
                      Port(), {.sMethod = "POST", .sPath = "/api/settings", .sBody = sBody})
                      .nStatus,
                  nStatus)
            << sBody;
    }
    EXPECT_EQ(ReadSetting(), Json::Value(0.25));
    // The path exists, so the 405 is about the method alone.
    EXPECT_EQ(support::SendHttpRequest(Port(), {.sMethod = "PUT", .sPath = "/index.html"}).nStatus,
              405);
}

// Were the first look kept, the second would show the old file: a look must leave the server's
// cache as it found it, as it leaves everything else.
TEST_F(WebSystem, LookingAtAnApplicationsActionsKeepsNothingOfThem) {
    // Writes to the same path each time, so the second call replaces the file that the
    // application's manifest points to.
    const auto WriteActions = [this](const char* pchAction) {
        support::WriteFile(TempPath("actions.json"), std::string(R"({"actions": [{"name": ")") +
                                                         pchAction + R"(", "type": "boolean"}]})");
    };
    WriteActions("/actions/main/in/first");
    support::WriteFile(TempPath("game.vrmanifest"),
                       R"({"applications": [{"app_key": "test.game", "launch_type": "url",
        "url": "game://", "action_manifest_path": ")" +
                           TempPath("actions.json") + R"(",
        "strings": {"en_us": {"name": "Orbit"}}}]})");
    ASSERT_NE(ConnectAndAdd(TempPath("game.vrmanifest")), nullptr);
    // The added manifest lasts until the server ends, so the application is still known after this
    // process has disconnected.
    vr::VR_ShutdownInternal();

    // Gives the name only when the report has exactly one action. A report that held the old
    // action beside the new one would fail as surely as one that held only the old.
    const auto ListedAction = [this] {
        const Json::Value report = GetJson("/api/actionmanifest?app_key=test.game");
        const Json::Value& actions = JsonMember(report, "actions");
        return actions.size() == 1 ? JsonGetString(actions[0], "name") : "";
    };
    EXPECT_EQ(ListedAction(), "/actions/main/in/first");
    WriteActions("/actions/main/in/second");
    EXPECT_EQ(ListedAction(), "/actions/main/in/second");
}

// Two forms of the same question are checked. With a key the report has "value" and "default";
// with only a section it has the objects "values" and "defaults". After the write of 60 both must
// show 60 as the value and still 300 as the default.
TEST_F(WebSystem, ASettingsDefaultIsTheSystemsWhateverTheUserChose) {
    Json::Value change;
    change["section"] = "power";
    change["key"] = "standbyTimeout";
    change["value"] = 60;
    ASSERT_EQ(support::SendHttpRequest(Port(), {.sMethod = "POST",
                                                .sPath = "/api/settings",
                                                .sBody = Json_ToCompactString(change)})
                  .nStatus,
              200);
    const Json::Value one = GetJson("/api/settings?section=power&key=standbyTimeout");
    EXPECT_EQ(JsonMember(one, "value"), Json::Value(60));
    EXPECT_EQ(JsonMember(one, "default"), Json::Value(300));

    const Json::Value section = GetJson("/api/settings?section=power");
    EXPECT_EQ(JsonMember(JsonMember(section, "values"), "standbyTimeout"), Json::Value(60));
    EXPECT_EQ(JsonMember(JsonMember(section, "defaults"), "standbyTimeout"), Json::Value(300));

    // A key that only the user has, or nobody, has no default.
    change["key"] = "onlyTheUsers";
    // The object still holds the section "power" and the value 60 from above, so only the key
    // differs from the first write.
    ASSERT_EQ(support::SendHttpRequest(Port(), {.sMethod = "POST",
                                                .sPath = "/api/settings",
                                                .sBody = Json_ToCompactString(change)})
                  .nStatus,
              200);
    const Json::Value defaults = JsonMember(GetJson("/api/settings?section=power"), "defaults");
    // The section form leaves out a key that has no default, while the form for a single key gives
    // null.
    EXPECT_FALSE(defaults.isMember("onlyTheUsers"));
    EXPECT_TRUE(JsonMember(GetJson("/api/settings?section=power&key=nobodys"), "default").isNull());
}

TEST_F(WebSystem, AWebSocketMailboxExchangesMessagesAndGoesWithItsConnection) {
    auto pPage = OpenSocket();
    auto pOther = OpenSocket();
    ASSERT_TRUE(pPage && pOther);
    ASSERT_EQ(RegisterMailbox(*pPage, "web_test/page"), vr::VRMailboxError_None);
    ASSERT_EQ(RegisterMailbox(*pOther, "web_test/other"), vr::VRMailboxError_None);
    // Names are unique across connections: the first holder keeps the name, and another socket
    // gets an error.
    EXPECT_EQ(RegisterMailbox(*pOther, "web_test/page"), vr::VRMailboxError_DuplicateName);

    Json::Value hello;
    hello["type"] = "hello";
    // Characters of two and three bytes in UTF-8, to show that text survives the JSON and the
    // frames in both directions.
    hello["text"] = "é€";
    SendToMailbox(*pOther, "web_test/page", hello, "web_test/other");
    const Json::Value received = WaitForFrame(*pPage, "mailbox_message");
    EXPECT_EQ(JsonGetString(received, "mailbox"), "web_test/page");
    // Compares the whole object, so the message must arrive with nothing added, lost or changed.
    EXPECT_EQ(JsonMember(received, "message"), hello);

    // A mailbox of the server answers at the page's mailbox.
    Json::Value request;
    request["type"] = "request_handlers";
    request["returnAddress"] = "web_test/page";
    SendToMailbox(*pPage, "web_server_mailbox", request);
    const Json::Value handlers = JsonMember(WaitForFrame(*pPage, "mailbox_message"), "message");
    EXPECT_EQ(JsonGetString(handlers, "type"), "request_handlers_response");
    EXPECT_THAT(JsonAsStrings(JsonMember(handlers, "handlers")),
                testing::Contains("request_mailbox_unavailable_notification"));

    pPage.reset();
    // The server learns of the closed socket in its own time, so the name may still be taken at
    // first. Each try waits for its reply, and the first success shows that the name went with its
    // connection.
    EXPECT_TRUE(support::WaitFor(
        [&] { return RegisterMailbox(*pOther, "web_test/page") == vr::VRMailboxError_None; }));
}

TEST_F(WebSystem, ConsolesAreAnnouncedGetTheirLinesAndSendTypedLinesToMailboxes) {
    auto pConsole = OpenSocket("/console");
    ASSERT_TRUE(pConsole);
    const auto opened = Server().WaitForEvent(vr::VREvent_ConsoleOpened);
    ASSERT_TRUE(opened);
    const uint64_t ulConsole = opened->data.rulWords[0];
    // Zero is kept for lines meant for every console, as the table below uses it, so no console
    // may have it as its id.
    EXPECT_NE(ulConsole, 0u);
    auto pSecond = OpenSocket("/console");
    // The second console has to be announced before any line is sent, or it could miss the line
    // for every console.
    ASSERT_TRUE(Server().WaitForEvent(vr::VREvent_ConsoleOpened));

    struct Line_t {
        uint64_t ulConsole;
        uint32_t unLevel;
        const char* pchLevelName;
    };
    // Two lines addressed to the first console, then one with id 0 that goes to both. Levels 1 and
    // 2 must arrive as the names "error" and "warning".
    const Line_t lines[] = {{ulConsole, 1, "error"}, {ulConsole, 2, "warning"}, {0, 3, ""}};
    for (const Line_t& line : lines) {
        CVRMsg_LogMessageToServer message;
        message.set_connection_id(line.ulConsole);
        message.set_log_name("scenemixer");
        message.set_timestamp(1234);
        message.set_level(line.unLevel);
        message.set_message(std::string("line at ") + line.pchLevelName);
        ASSERT_TRUE(SendOneWay<VRMsg_LogMessageToServer>(Server().GetPipe(), message));
    }
    // The first console gets all three, in the order in which they went into the pipe.
    for (const Line_t& line : lines) {
        const Json::Value received = WaitForFrame(*pConsole, "logmessage");
        EXPECT_EQ(JsonGetString(received, "sLogName"), "scenemixer");
        EXPECT_EQ(JsonGetInt32(received, "nTimestamp"), 1234);
        EXPECT_EQ(JsonGetString(received, "sLogLevel"), line.pchLevelName);
        EXPECT_EQ(JsonGetString(received, "sMessage"), std::string("line at ") + line.pchLevelName);
    }
    // The second console gets only the line for every console.
    EXPECT_EQ(JsonGetString(WaitForFrame(*pSecond, "logmessage"), "sMessage"), "line at ");

    pConsole->SendText("help");
    EXPECT_THAT(JsonGetString(WaitForFrame(*pConsole, "reply"), "sMessage"),
                HasSubstr("MAILBOX TYPE"));
    pConsole->SendText("help web_server_mailbox");
    EXPECT_THAT(JsonGetString(WaitForFrame(*pConsole, "reply"), "sMessage"),
                HasSubstr("request_mailbox_registration_notification"));
    // The first word names the mailbox and the second the message type; the mailbox's answer comes
    // back to the console as a "reply" frame.
    pConsole->SendText("web_input vr_input_get_state");
    EXPECT_THAT(JsonGetString(WaitForFrame(*pConsole, "reply"), "sMessage"),
                HasSubstr("\"devices\""));

    pConsole.reset();
    // The second console is still open, so the event is matched by the id that the opening event
    // gave and not by its type alone.
    const auto closed = Server().WaitForEvent([&](const VREventRecord_t& event) {
        return event.eType == vr::VREvent_ConsoleClosed && event.data.rulWords[0] == ulConsole;
    });
    EXPECT_TRUE(closed);
}

// The first word is the mailbox and the second the type. Each further word is name=value and
// becomes a string member, so mode=2 gives "2" and not a number. Extra spaces count for nothing,
// and the second argument becomes the return address.
TEST(ConsoleCommands, ATypedLineBecomesAMessage) {
    const auto command = ParseConsoleCommand("  scenemixer_systemlayer  debug_mips mode=2 ", "me");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->first, "scenemixer_systemlayer");
    EXPECT_EQ(JsonGetString(command->second, "type"), "debug_mips");
    EXPECT_EQ(JsonGetString(command->second, "mode"), "2");
    EXPECT_EQ(JsonGetString(command->second, "returnAddress"), "me");
    // No words, a mailbox without a type, a word without an equals sign, and an equals sign with
    // no name before it: none of them gives a message.
    for (const char* pchBad : {"", "alone", "box type novalue", "box type =x"})
        EXPECT_FALSE(ParseConsoleCommand(pchBad, "me")) << pchBad;
}

} // namespace

namespace {

using WebPortTaken = support::StoppedSystem;

TEST_F(WebPortTaken, APortThatAnotherProgramHoldsIsLoggedOnceAndTheSystemRuns) {
    // The port must be held before StartSystem(), so that the server finds it taken from its first
    // attempt. A negative result means that the test itself could not listen.
    const int nHolder = ListenLoopback(WebPort(), 1);
    ASSERT_GE(nHolder, 0);

    StartSystem();
    const std::string sLine =
        "The web interface cannot listen on 127.0.0.1:" + std::to_string(WebPort());
    EXPECT_TRUE(WaitForServerLog(sLine));
    // Device 0 is the headset, so finding it shows that tracking came up without the web
    // interface.
    EXPECT_EQ(Server().LockTracking()->devices[0].eClass, vr::TrackedDeviceClass_HMD);
    EXPECT_EQ(StopServer(), 0);
    // The log is read after the server has ended, when no further line can be added to the count.
    const std::string sLog = support::ReadFile(LogPath("trackhub.txt"));
    size_t unCount = 0;
    // Each search starts one character after the last match, so every occurrence is counted; a
    // server that logged the line at each new attempt would give more than 1.
    for (size_t unAt = sLog.find(sLine); unAt != std::string::npos;
         unAt = sLog.find(sLine, unAt + 1))
        ++unCount;
    EXPECT_EQ(unCount, 1u);
    // Closed last, so the port stayed taken for the whole life of the server.
    close(nHolder);
}

TEST_F(WebSystem, TheServerStopsWithWebSocketsOpen) {
    auto pPage = OpenSocket();
    auto pConsole = OpenSocket("/console");
    ASSERT_TRUE(pPage && pConsole);
    ASSERT_EQ(RegisterMailbox(*pPage, "web_test/page"), vr::VRMailboxError_None);
    // Neither socket is closed first: the exit code must be 0 although a mailbox and a console are
    // still connected.
    EXPECT_EQ(StopServer(), 0);
    EXPECT_FALSE(pPage->Receive(support::k_patience));
    // Receive() also comes back empty when the time runs out, so this check tells a closed
    // connection from a silent one.
    EXPECT_TRUE(pPage->IsClosed());
}

} // namespace

namespace {

TEST_F(WebSystem, AnExternalRootIsServedWhileItsProcessIsConnected) {
    support::WriteFile(TempPath("pages/extra/page.html"), "extra");
    // The file exists already but no root holds it yet, so the later 200 can only come from the
    // registration.
    ASSERT_EQ(Get("/extra/page.html").nStatus, 404);
    {
        // The block sets the life of this connection: its end destroys the client, and the root
        // must go with it.
        support::CServerConnection client;
        ASSERT_EQ(client.Connect(vr::VRApplication_Utility), vr::VRInitError_None);
        CVRMsg_RegisterExternalWebRoot request;
        request.set_root_path(TempPath("pages"));
        EXPECT_TRUE(client.Request<VRMsg_RegisterExternalWebRoot>(request).loaded());
        // The URL is relative to the registered folder, so /extra/page.html is
        // pages/extra/page.html.
        const support::HttpResponse_t page = Get("/extra/page.html");
        EXPECT_EQ(page.nStatus, 200);
        EXPECT_EQ(page.sBody, "extra");
        // The runtime's own pages come first.
        EXPECT_EQ(Get("/index.html").nStatus, 200);
    }
    // Asked again until it is 404, since the server notices the lost connection some time after
    // the block ends.
    EXPECT_TRUE(support::WaitFor([&] { return Get("/extra/page.html").nStatus == 404; }));
}

} // namespace
