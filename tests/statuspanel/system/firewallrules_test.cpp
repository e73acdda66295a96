#include "statuspanel/system/firewallrules.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcore/elevation.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

Json::Value Rule(const std::string& sApplication, EFirewallProtocol eProtocol,
                 EFirewallAction eAction = FirewallAction_Allow, bool bEnabled = true,
                 const char* pchName = "Track Hub") {
    return MakeFirewallRule(pchName, sApplication, eProtocol, eAction, bEnabled);
}

/// A firewall of the test's own, and a program folder with a server in it.
class FirewallRules : public support::PrivateSystem {
protected:
    void SetUp() override {
        SetVariable("LUMETRA_SYSTEM_ROOT", TempPath("root"));
        support::WriteFile(Server(), "server");
    }

    std::string Server() const { return TempPath("bin/trackhub"); }

    void WriteRules(std::vector<Json::Value> rules) {
        Json::Value document(Json::objectValue);
        document["rules"] = Json::Value(Json::arrayValue);
        for (Json::Value& rule : rules)
            document["rules"].append(std::move(rule));
        support::WriteFile(GetFirewallRulesPath(), Json_ToStyledString(document));
    }
};

TEST_F(FirewallRules, TheServerIsAllowedByEnabledRulesThatNameItAndNoneThatBlockIt) {
    fs::create_hard_link(Server(), TempPath("hardlink"));
    fs::create_symlink(Server(), TempPath("symlink"));
    const std::string sServer = Server();
    const struct {
        const char* pchCase;
        std::vector<Json::Value> rules;
        bool bAllowed;
    } cases[] = {
        {"no rules", {}, false},
        {"any protocol", {Rule(sServer, FirewallProtocol_Any)}, true},
        {"TCP alone", {Rule(sServer, FirewallProtocol_Tcp)}, false},
        {"TCP and UDP",
         {Rule(sServer, FirewallProtocol_Udp), Rule(sServer, FirewallProtocol_Tcp)},
         true},
        {"disabled", {Rule(sServer, FirewallProtocol_Any, FirewallAction_Allow, false)}, false},
        {"a disabled block",
         {Rule(sServer, FirewallProtocol_Any),
          Rule(sServer, FirewallProtocol_Udp, FirewallAction_Block, false)},
         true},
        {"blocked for UDP",
         {Rule(sServer, FirewallProtocol_Any),
          Rule(sServer, FirewallProtocol_Udp, FirewallAction_Block)},
         false},
        {"blocked for TCP",
         {Rule(sServer, FirewallProtocol_Any),
          Rule(sServer, FirewallProtocol_Tcp, FirewallAction_Block)},
         false},
        {"blocked for any",
         {Rule(sServer, FirewallProtocol_Any),
          Rule(sServer, FirewallProtocol_Any, FirewallAction_Block)},
         false},
        {"another rule name",
         {Rule(sServer, FirewallProtocol_Any, FirewallAction_Allow, true, "track hub")},
         false},
        {"another program", {Rule(TempPath("bin/scenemixer"), FirewallProtocol_Any)}, false},
        {"the path in capitals", {Rule(TempPath("bin/TRACKHUB"), FirewallProtocol_Any)}, true},
        {"a hard link", {Rule(TempPath("hardlink"), FirewallProtocol_Any)}, true},
        {"a symbolic link", {Rule(TempPath("symlink"), FirewallProtocol_Any)}, true},
        {"a path through ..", {Rule(TempPath("root/../bin/trackhub"), FirewallProtocol_Any)}, true},
    };
    for (const auto& [pchCase, rules, bAllowed] : cases) {
        WriteRules(rules);
        EXPECT_EQ(IsTrackHubAllowedThroughFirewall(TempPath("bin")), bAllowed) << pchCase;
    }
}

TEST_F(FirewallRules, AFirewallThatCannotBeReadAllowsNothing) {
    const struct {
        const char* pchCase;
        const char* pchRules; ///< Null: no rule file.
    } cases[] = {{"no firewall", nullptr},
                 {"does not parse", "{ \"rules\": ["},
                 {"no list", "{\"rules\": 3}"}};
    for (const auto& [pchCase, pchRules] : cases) {
        fs::remove(GetFirewallRulesPath());
        if (pchRules)
            support::WriteFile(GetFirewallRulesPath(), pchRules);
        support::CLogCapture log;
        EXPECT_FALSE(IsTrackHubAllowedThroughFirewall(TempPath("bin"))) << pchCase;
        EXPECT_TRUE(log.Contains("[FirewallTools] Could not initialize firewall")) << pchCase;
        bool bFound = true;
        EXPECT_NE(QueryFirewallRules(Server(), "Track Hub", FirewallProtocol_Any,
                                     FirewallAction_Allow, bFound),
                  0)
            << pchCase;
        EXPECT_FALSE(bFound);
    }
}

/// The elevation prompt's stand-in in PATH as "pkexec", and the runtime's firewall helper.
class FirewallHelper : public FirewallRules {
protected:
    void SetUp() override {
        FirewallRules::SetUp();
        fs::create_directories(TempPath("path"));
        fs::create_symlink(support::BuildPath("testbin/elevate"), TempPath("path/pkexec"));
        SetVariable("PATH", TempPath("path") + ":" + getenv("PATH"));
        SetVariable("ELEVATE_RECORD", TempPath("elevated"));
    }

    static std::string Runtime() { return support::RuntimePath("bin/linux64"); }
};

TEST_F(FirewallHelper, AddsTheServersRulesOnceThePersonConfirms) {
    ASSERT_FALSE(IsTrackHubAllowedThroughFirewall(Runtime()));
    ASSERT_TRUE(RunFirewallHelper(Runtime()));
    EXPECT_EQ(support::ReadFile(TempPath("elevated")), Runtime() + "/trackhubhelper\n--\n");
    EXPECT_TRUE(IsTrackHubAllowedThroughFirewall(Runtime()));
    EXPECT_FALSE(IsTrackHubAllowedThroughFirewall(TempPath("bin")));

    // Again: the rules are replaced, not added twice; others stay.
    Json::Value rules;
    ASSERT_EQ(Json_ReadFile(GetFirewallRulesPath(), rules), JsonResult_Ok);
    rules["rules"].append(Rule(Server(), FirewallProtocol_Any));
    support::WriteFile(GetFirewallRulesPath(), Json_ToStyledString(rules));
    ASSERT_TRUE(RunFirewallHelper(Runtime()));
    ASSERT_EQ(Json_ReadFile(GetFirewallRulesPath(), rules), JsonResult_Ok);
    EXPECT_EQ(rules["rules"].size(), 3u);
    EXPECT_TRUE(IsTrackHubAllowedThroughFirewall(TempPath("bin")));
}

// The caller learns how the program ended, so that it goes on only when it succeeded; what it
// passes reaches the program as it stands, never through a shell.
TEST_F(FirewallHelper, TheElevatedProgramsExitCodeIsReadAndItsArgumentsKeptWhole) {
    const std::string sWord = "a b'; touch " + TempPath("pasted") + " #";
    for (const int nExitCode : {0, 3, 126}) {
        const ElevatedExit_t exit =
            RunElevatedAndWait("/bin/sh", {"-c", "exit " + std::to_string(nExitCode), sWord});
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, nExitCode);
    }
    EXPECT_THAT(support::ReadFile(TempPath("elevated")),
                HasSubstr("/bin/sh\n-c\nexit 3\n" + sWord + "\n--\n"));
    EXPECT_FALSE(fs::exists(TempPath("pasted")));

    support::WriteFile(TempPath("decline"), "");
    SetVariable("ELEVATE_DECLINE", TempPath("decline"));
    const ElevatedExit_t declined = RunElevatedAndWait("/bin/true");
    ASSERT_TRUE(declined);
    EXPECT_EQ(*declined, 126);
}

// A helper that never ran, or did not add its rules, is no success, so nothing restarts for it.
TEST_F(FirewallHelper, FailsUnlessTheHelperRanAndSucceeded) {
    const struct {
        const char* pchCase;
        std::function<void()> prepare;
        const char* pchLog;
    } cases[] = {
        {"the person declines",
         [&] {
             support::WriteFile(TempPath("decline"), "");
             SetVariable("ELEVATE_DECLINE", TempPath("decline"));
         },
         "ended with 126"},
        {"the helper fails",
         [&] {
             SetVariable("ELEVATE_DECLINE", std::nullopt);
             SetVariable("TRACKHUBHELPER_FAIL", "1");
         },
         "ended with 1"},
        {"no elevation program", [&] { SetVariable("PATH", TempPath("nothing")); },
         "Calling trackhubhelper failed with error code 2"},
    };
    for (const auto& [pchCase, prepare, pchLog] : cases) {
        prepare();
        support::CLogCapture log;
        EXPECT_FALSE(RunFirewallHelper(Runtime())) << pchCase;
        EXPECT_TRUE(log.Contains(pchLog)) << pchCase << ": " << log.Text();
        EXPECT_FALSE(fs::exists(GetFirewallRulesPath())) << pchCase;
    }
    SetVariable("PATH", TempPath("path") + ":/usr/bin:/bin");
    SetVariable("TRACKHUBHELPER_FAIL", std::nullopt);
    EXPECT_FALSE(RunFirewallHelper(TempPath("bin"))) << "a folder without the helper";

    // A folder whose paths would be too long for the system is neither searched nor run from.
    const std::string sTooLong = TempPath(std::string(5000, 'x'));
    EXPECT_FALSE(RunFirewallHelper(sTooLong));
    EXPECT_FALSE(IsTrackHubAllowedThroughFirewall(sTooLong));
    EXPECT_EQ(support::ReadFile(TempPath("elevated")).find("xxxx"), std::string::npos);
}

} // namespace
