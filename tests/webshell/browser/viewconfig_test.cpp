/*
 * Checks the rules by which the web shell turns text and JSON into decisions: a view's address,
 * whether an entry is preloaded, enabled or started by a mailbox, a window's saved layout, the
 * graphics adapter and the usable runtime folders. Most tests walk a table of inputs with their
 * expected results, calling the functions directly in this process. The rows do not depend on each
 * other, so cases can be added in any order; only the folder test needs files on disk.
 */
#include "webshell/browser/gpuadapter.h"
#include "webshell/browser/overlayentry.h"
#include "webshell/browser/viewaddress.h"
#include "webshell/browser/windowlayout.h"
#include "webshell/runtimefolders/runtimefolders.h"

#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

Json::Value ParseJson(std::string_view svText) {
    Json::Value value;
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function that returns
    // nothing. The text is added so that a broken row can be found.
    EXPECT_EQ(Json_ParseString(svText, value), JsonResult_Ok) << svText;
    return value;
}

TEST(ViewAddress, IsAPathOfTheWebInterfaceWithTheEntrysQuery) {
    struct Case_t {
        const char* pchEntry;
        bool bPersisted;
        std::optional<std::string> sAddress;
    };
    // JSON objects keep their members sorted by name, so b, a, c in the entry come out as a, b, c.
    // The persisted flag wins over an entry that says false. An entry must give a path:
    // "@evil.example/x" put right behind the port would turn the address before it into user
    // information and evil.example into the host.
    const Case_t cases[] = {
        {R"({"url": "/dashboard/index.html"})", false,
         "http://127.0.0.1:27062/dashboard/index.html"},
        {R"({"url": "/p", "parameters": {"b": "two words", "a": 3, "c": true}})", false,
         "http://127.0.0.1:27062/p?a=3&b=two+words&c=true"},
        {R"({"url": "/p"})", true, "http://127.0.0.1:27062/p?persisted=true"},
        {R"({"url": "/p", "parameters": {"persisted": false}})", true,
         "http://127.0.0.1:27062/p?persisted=true"},
        {R"({"url": "http://example.com/"})", false, std::nullopt},
        {R"({"url": "@evil.example/x"})", false, std::nullopt},
        {R"({"pixel_size": [1, 1]})", false, std::nullopt},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(MakeViewAddress("view", ParseJson(c.pchEntry), c.bPersisted), c.sAddress)
            << c.pchEntry;
}

TEST(OverlayEntry, PreloadsOverlaysUnlessAMailboxStartsThem) {
    struct Case_t {
        const char* pchEntry;
        bool bPreload;
    };
    // An explicit preload decides against the type in both directions. Without one, overlays and
    // dashboards are preloaded and windows are not, and a mailbox list turns preloading off.
    const Case_t cases[] = {
        {R"({})", false},
        {R"({"type": "overlay"})", true},
        {R"({"type": "dashboard"})", true},
        {R"({"type": "window"})", false},
        {R"({"type": "window", "preload": true})", true},
        {R"({"type": "dashboard", "create_from_mailbox": ["x"]})", false},
        {R"({"type": "overlay", "preload": false})", false},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(ShouldPreload(ParseJson(c.pchEntry)), c.bPreload) << c.pchEntry;

    // Names match whatever their case, and an element that is not text is passed over: the number
    // 7 does not answer to "7".
    const Json::Value entry = ParseJson(R"({"create_from_mailbox": ["Bindingui", 7]})");
    EXPECT_TRUE(IsStartedByMailbox(entry, "BINDINGUI"));
    EXPECT_FALSE(IsStartedByMailbox(entry, "7"));
    EXPECT_EQ(GetEntryType(ParseJson("{}")), "window");
}

TEST(OverlayEntry, NamesTheSettingThatEnablesIt) {
    struct Case_t {
        const char* pchEntry;
        bool bEnabled;
        const char* pchName;
    };
    // No settings interface here: every named setting reads as off.
    const Case_t cases[] = {
        {R"({})", true, ""},
        {R"({"setting": "enableThing"})", false, "lumetra.enableThing"},
        {R"({"setting": ["dashboard", "enableDashboard"]})", false, "dashboard.enableDashboard"},
        {R"({"setting": ["a"]})", false, "invalid array"},
        {R"({"setting": 1})", false, "invalid setting reference"},
    };
    // The name is filled in for malformed references too, where it holds the reason instead of a
    // setting.
    for (const Case_t& c : cases) {
        std::string sName;
        EXPECT_EQ(CheckEntrySetting(ParseJson(c.pchEntry), "setting", true, &sName), c.bEnabled)
            << c.pchEntry;
        EXPECT_EQ(sName, c.pchName) << c.pchEntry;
    }
}

TEST(WindowLayout, IsKeptAsFiveNumbers) {
    const WindowLayout_t layout{-20, 200, 800, 600, true};
    EXPECT_EQ(FormatWindowLayout(layout), "-20,200,800,600,1");
    EXPECT_EQ(ParseWindowLayout("-20,200,800,600,1"), layout);
    // A field that is no number reads as 0 and the others are kept, but a missing field makes the
    // whole text invalid.
    EXPECT_EQ(ParseWindowLayout("1,2,x,4,0"), (WindowLayout_t{1, 2, 0, 4, false}));
    EXPECT_EQ(ParseWindowLayout("100,200,800,600"), std::nullopt);
    EXPECT_EQ(ParseWindowLayout(""), std::nullopt);
}

TEST(GpuLuid, ReadsDecimalAndFallsBackToTheDefaultAdapter) {
    struct Case_t {
        const char* pchText;
        uint64_t ulLuid;
    };
    // Leading blanks and trailing text are ignored. The largest 64-bit value is still accepted,
    // while a larger one gives 0 and is not cut down to the maximum.
    const Case_t cases[] = {
        {"12345", 12345},
        {"  77abc", 77},
        {"", 0},
        {"abc", 0},
        {"99999999999999999999", 0},
        {"18446744073709551615", UINT64_MAX},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(ParseGpuLuid(c.pchText), c.ulLuid) << c.pchText;
}

class RuntimeFolders : public support::PrivateSystem {};

TEST_F(RuntimeFolders, AreThoseThatStillHoldARuntimeEachOnce) {
    const std::string sKept = TempPath("kept");
    const std::string sGone = TempPath("gone");
    support::WriteFile(sKept + "/bin/version.txt", "1\n");
    support::WriteFile(sGone + "/bin/other.txt", "1\n");
    // Three spellings of the same folder, differing only in trailing slashes, give one result
    // without a slash. The other folder exists and has a bin folder, but no version.txt in it.
    EXPECT_EQ(GetValidRuntimeFolders({sKept + "/", sGone, sKept, sKept + "//"}),
              std::vector<std::string>{sKept});
    EXPECT_EQ(GetValidRuntimeFolders({}), std::vector<std::string>{});
}

} // namespace
