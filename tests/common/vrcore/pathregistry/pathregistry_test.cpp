/*
 * Checks where the runtime, config and log folders come from, and how a registry file that is
 * damaged or names missing folders is repaired. Each test writes a registry file or leaves it out,
 * then compares the paths returned or the file the repair leaves behind.
 */
#include "vrcore/pathregistry.h"

#include "support/privatesystem.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/pathregistryrepair.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

class PathRegistry : public support::PrivateSystem {
protected:
    PathRegistry() {
        // Both variables win over the file, so values inherited from the outside would hide what
        // the tests write.
        SetVariable("VR_CONFIG_PATH", std::nullopt);
        SetVariable("VR_LOG_PATH", std::nullopt);
    }

    void WriteRegistry(std::string_view svText) {
        support::WriteFile(PathRegistry_GetFilePath(), svText);
    }
};

TEST_F(PathRegistry, WithoutAFileTheFoldersAreTheModulesAndTheUsers) {
    std::string sRuntime, sConfig, sLog;
    ASSERT_TRUE(PathRegistry_GetPaths(&sRuntime, &sConfig, &sLog));
    // Strips the program's name and two folders: /x/bin/linux64/test gives /x.
    EXPECT_EQ(sRuntime, StripFilename(StripFilename(StripFilename(GetExecutablePath()))));
    EXPECT_EQ(sConfig, HomePath(".config/tandril/config"));
    EXPECT_EQ(sLog, HomePath(".local/state/tandril/logs"));
}

TEST_F(PathRegistry, TheEnvironmentWinsOverOverridesAndThoseOverTheFile) {
    // The first entry of a list is the one used, and its backslashes come back as slashes.
    WriteRegistry(R"({"runtime": ["\\opt\\one", "/opt/two"], "config": ["/c"], "log": ["/l"],
                      "external_drivers": ["/d1", "/d2"]})");
    SetVariable("VR_LOG_PATH", "/environment");
    std::string sRuntime, sConfig, sLog;
    std::vector<std::string> drivers;
    ASSERT_TRUE(
        PathRegistry_GetPaths(&sRuntime, &sConfig, &sLog, "/override", "/unused", &drivers));
    EXPECT_THAT((std::vector{sRuntime, sConfig, sLog}),
                ElementsAre("/opt/one", "/override", "/environment"));
    EXPECT_THAT(drivers, ElementsAre("/d1", "/d2"));
    EXPECT_EQ(PathRegistry_GetConfigPath(), "/c");
}

TEST_F(PathRegistry, ADamagedFileFailsOnlyThoseWhoNeedItAndIsKeptByTheRepair) {
    constexpr std::string_view k_svDamaged = R"({"external_drivers": ["/mine"], )";
    WriteRegistry(k_svDamaged);
    SetVariable("VR_LOG_PATH", "/environment");
    std::string sPath;
    // The environment answers for the log folder, so the damaged file does not matter. The config
    // folder needs the file, and the failure also clears the path left from the call before.
    EXPECT_TRUE(PathRegistry_GetPaths(nullptr, nullptr, &sPath));
    EXPECT_FALSE(PathRegistry_GetPaths(nullptr, &sPath, nullptr));
    EXPECT_EQ(sPath, "");

    ASSERT_EQ(InitPathRegistry(), vr::VRInitError_None);
    EXPECT_EQ(PathRegistry_GetConfigPath(), GetUserConfigPath());
    CDirIterator kept(PathRegistry_GetFolder(), "*.bad");
    ASSERT_TRUE(kept.Next());
    EXPECT_EQ(GetConfigFileContents(PathRegistry_GetFolder(), kept.GetName()), k_svDamaged);
}

TEST_F(PathRegistry, TheRepairReplacesOnlyWhatIsNoFolder) {
    const std::string sConfig = TempPath("store/config");
    ASSERT_TRUE(CreateDirectoryRecursive(sConfig));
    RegistrySetValue(R"(HKEY_CURRENT_USER\SOFTWARE\Kestrum\Quarn)", "QuarnPath", TempPath("store"));
    // The root exists, so runtime and log stay as they are. Of the config entries "/gone" is no
    // folder, so the existing one moves to the front, and entries that differ just by a slash at
    // the end become one: three turn into two.
    WriteRegistry(R"({"runtime": ["/"], "log": ["/"], "external_drivers": ["/mine"],
                      "config": ["/gone", ")" +
                  sConfig + R"(/", "/gone/"]})");

    std::vector<std::string> messages;
    // The second run finds nothing left to repair and adds no message.
    for (int nRun = 0; nRun < 2; ++nRun)
        ASSERT_EQ(InitPathRegistry(&messages), vr::VRInitError_None);
    EXPECT_THAT(messages,
                ElementsAre(testing::HasSubstr("sanitizing"), "[System] Old Config Path: /gone\n",
                            "[System] New Config Path: " + sConfig + "\n"));

    Json::Value saved;
    Json_ReadFile(PathRegistry_GetFilePath(), saved);
    EXPECT_THAT(JsonAsStrings(saved["config"]), ElementsAre(sConfig, "/gone"));
    EXPECT_THAT(JsonAsStrings(saved["external_drivers"]), ElementsAre("/mine"));
}

TEST_F(PathRegistry, TheRepairReportsAFileThatCannotBeWritten) {
    support::WriteFile(TempPath("file"), "no folder");
    // The registry's folder would have to be made below a plain file, which cannot be done.
    SetVariable("VR_PATHREG_OVERRIDE", TempPath("file/paths.vrpath"));
    EXPECT_EQ(InitPathRegistry(), vr::VRInitError_Init_PathRegistryNotWritable);
}

} // namespace
