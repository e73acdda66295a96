// What one user set up and what the system logged for him is for no other user to read: the
// config and log folders are 0700, and every file in them 0600, also where they were open to others
// before. The logs name the settings that were set, and hold none of their values.

#include "support/system/runningsystem.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

using namespace support;

namespace {

using PrivateFiles = StoppedSystem;

constexpr const char* k_pchValue = "a-value-of-mine-5e1f";

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & ACCESSPERMS;
}

TEST_F(PrivateFiles, TheConfigAndTheLogsAreTheUsersAlone) {
    WriteFile(ConfigPath("lumetra.vrsettings"), "{}");
    for (const auto& [sPath, unMode] : {std::pair(ConfigPath(), 0755), std::pair(LogPath(), 0755),
                                        std::pair(ConfigPath("lumetra.vrsettings"), 0644)})
        ASSERT_EQ(chmod(sPath.c_str(), unMode), 0) << sPath;

    StartSystem();
    CChildProcess tool = StartProgram(
        {RuntimePath("bin/linux64/hubctl"), "--set-settings-string", "privacy.chosen", k_pchValue});
    EXPECT_THAT(tool.ReadAll(), testing::HasSubstr(std::string("privacy.chosen=") + k_pchValue));
    EXPECT_EQ(tool.Wait(), 0);
    EXPECT_EQ(StopServer(), 0);

    for (const std::string& sFolder : {ConfigPath(), LogPath()}) {
        EXPECT_EQ(ModeOf(sFolder), 0700u) << sFolder;
        for (const auto& entry : std::filesystem::directory_iterator(sFolder)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
            }
        }
    }
    EXPECT_THAT(ReadFile(ConfigPath("lumetra.vrsettings")), testing::HasSubstr(k_pchValue));
    for (const auto& entry : std::filesystem::directory_iterator(LogPath())) {
        if (entry.is_regular_file()) {
            EXPECT_THAT(ReadFile(entry.path()), testing::Not(testing::HasSubstr(k_pchValue)))
                << entry.path();
        }
    }
    EXPECT_TRUE(WaitForServerLog("privacy.chosen"));
}

} // namespace
