#include "statuspanel/controller/numberedbackup.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using NumberedBackup = support::PrivateSystem;

TEST_F(NumberedBackup, EachResetKeepsTheFormerFilesBesideEachOther) {
    const std::string sSettings = TempPath("lumetra.vrsettings");
    support::WriteFile(sSettings, "first");
    EXPECT_EQ(RenameToNumberedBackup(sSettings), sSettings + ".1");
    support::WriteFile(sSettings, "second");
    EXPECT_EQ(RenameToNumberedBackup(sSettings), sSettings + ".2");
    EXPECT_FALSE(fs::exists(sSettings));
    EXPECT_EQ(support::ReadFile(sSettings + ".1"), "first");
    EXPECT_EQ(support::ReadFile(sSettings + ".2"), "second");
}

TEST_F(NumberedBackup, AMissingFileNeedsNoMoving) {
    support::CLogCapture log;
    EXPECT_EQ(RenameToNumberedBackup(TempPath("none")), TempPath("none"));
    EXPECT_FALSE(log.Contains("Renamed file"));
}

TEST_F(NumberedBackup, AFileThatCannotBeMovedIsAFailureAndNoRename) {
    support::CLogCapture log;
    // The kernel's files of a process are there, but cannot be renamed.
    EXPECT_FALSE(RenameToNumberedBackup("/proc/self/comm"));
    EXPECT_TRUE(log.Contains("Failed to rename file /proc/self/comm"));
    EXPECT_FALSE(log.Contains("Renamed file"));
}

} // namespace
