#include "statuspanel/core/numberedbackup.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberedBackup, AFileThatCannotBeMovedIsAFailureAndNoRename) {
    support::CLogCapture log;
    // The kernel's files of a process are there, but cannot be renamed.
    EXPECT_FALSE(RenameToNumberedBackup(QStringLiteral("/proc/self/comm")));
    EXPECT_TRUE(log.Contains("Unable to rename file /proc/self/comm"));
    EXPECT_FALSE(log.Contains("Renamed file"));
}

} // namespace
