#include "controlleractions.h"
#include "support/logcapture.h"
#include "support/waitfor.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ResetActions = support::ControllerActions;

TEST_F(ResetActions, TheSetupIsMovedAsideOnlyOnYesAndEachTimeBesideTheLastOne) {
    const std::string sSettings = ConfigPath("lumetra.vrsettings");
    const std::string sPlayArea = ConfigPath("chaperone_info.vrchap");
    support::WriteFile(sPlayArea, "{}");
    if (!fs::exists(sSettings))
        support::WriteFile(sSettings, "{}");

    AnswerNextBox(false);
    EXPECT_FALSE(Controller().ResetCompleteSetup(true));
    EXPECT_TRUE(fs::exists(sSettings));
    EXPECT_FALSE(fs::exists(sSettings + ".1"));

    const std::string sBefore = support::ReadFile(sSettings);
    AnswerNextBox(true);
    EXPECT_TRUE(Controller().ResetCompleteSetup(true));
    EXPECT_EQ(support::ReadFile(sSettings + ".1"), sBefore);
    EXPECT_TRUE(fs::exists(sPlayArea + ".1"));
    // The running server saves each setting that it forgets at once: the file at the settings
    // path, if any, is its fresh one.

    support::WriteFile(sSettings, "{}");
    EXPECT_TRUE(Controller().ResetCompleteSetup(false));
    EXPECT_TRUE(fs::exists(sSettings + ".1"));
    EXPECT_TRUE(fs::exists(sSettings + ".2"));
    EXPECT_FALSE(fs::exists(sPlayArea + ".2")) << "there was no play area to move the second time";
}

TEST_F(ResetActions, TheServersNextWriteAfterAResetKeepsTheOldSettingsAway) {
    const std::string sSettings = ConfigPath("lumetra.vrsettings");
    const auto FileHolds = [&sSettings](const char* pchKey) {
        Json::Value settings;
        Json_ReadFile(sSettings, settings);
        return settings["lumetra"].isMember(pchKey);
    };
    ASSERT_NE(vr::VRSettings(), nullptr);
    vr::VRSettings()->SetInt32("lumetra", "beforeResetMark", 7);
    ASSERT_TRUE(support::WaitFor([&] { return FileHolds("beforeResetMark"); }));

    ASSERT_TRUE(Controller().ResetCompleteSetup(false));
    EXPECT_EQ(vr::VRSettings()->GetInt32("lumetra", "beforeResetMark"), 0)
        << "the running server still holds the settings that were moved aside";
    // Whatever the server writes next, as it quits for the restart too, is a fresh file.
    vr::VRSettings()->SetInt32("lumetra", "afterResetMark", 1);
    ASSERT_TRUE(support::WaitFor([&] { return FileHolds("afterResetMark"); }));
    EXPECT_FALSE(FileHolds("beforeResetMark")) << "the old settings came back";
    Json::Value moved;
    Json_ReadFile(sSettings + ".1", moved);
    EXPECT_EQ(moved["lumetra"]["beforeResetMark"].asInt(), 7);
}

TEST_F(ResetActions, SafeModeIsWrittenOnlyOnYes) {
    support::CLogCapture log;
    const auto SafeModeInFile = [this] {
        Json::Value settings;
        Json_ReadFile(ConfigPath("lumetra.vrsettings"), settings);
        return JsonGetBool(settings["lumetra"], "enableSafeMode");
    };

    AnswerNextBox(false);
    Controller().ChangeSafeMode(true, true);
    EXPECT_FALSE(SafeModeInFile());
    EXPECT_FALSE(log.Contains("LumetraSystemState_Restart"));

    // The server has a change of its own still to write when it quits for the restart.
    ASSERT_NE(vr::VRSettings(), nullptr);
    vr::VRSettings()->SetInt32("lumetra", "safeModeTestMark", 7);
    AnswerNextBox(true);
    Controller().ChangeSafeMode(true, true);
    // The server writes the settings file after it took the change.
    EXPECT_TRUE(support::WaitFor(SafeModeInFile));
    EXPECT_TRUE(log.Contains("to 'LumetraSystemState_Restart'"));
    // Its last write, as it ends, keeps both.
    EXPECT_TRUE(support::WaitFor([this] {
        Json::Value settings;
        Json_ReadFile(ConfigPath("lumetra.vrsettings"), settings);
        return settings["lumetra"]["safeModeTestMark"].asInt() == 7;
    }));
    EXPECT_TRUE(SafeModeInFile()) << "the server's last write undid the safe mode";
}

} // namespace
