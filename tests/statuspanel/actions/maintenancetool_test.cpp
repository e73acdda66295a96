/*
 * Runs RunMaintenanceTool against a shell script and checks the result and output that it hands
 * back for each way the tool can end. Answer and the log file set what the script does in the next
 * run, while the commands file gathers the arguments of the runs that took place.
 */
#include "elevatedprogram.h"
#include "statuspanel/core/maintenancetool.h"
#include "support/privatesystem.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// The runtime's maintenance tool as a script that records its command, leaves the log that the
/// test wrote and ends as the test says.
class MaintenanceTool : public support::PrivateSystem {
protected:
    support::CElevatedProgram m_tool{*this, "usbscrub",
                                     "echo \"$1\" >> \"" + TempPath("commands") + "\"\ncat \"" +
                                         TempPath("log") + "\" > \"" + LogPath("usbscrub.log") +
                                         "\"\n"};
};

TEST_F(MaintenanceTool, SucceedsOnlyWhenTheToolRanAndSucceeded) {
    struct Case_t {
        const char* pchWhat;
        bool bDeclined;
        const char* pchExitCode;
        const char* pchLog;
        int nExpected;
        const char* pchOutput;
    };
    // Success takes both exit code 0 and a log with text in it; each other case gives -2 and no
    // output, even where the script wrote "0" to the log.
    const Case_t k_cases[] = {
        {"succeeded", false, "0", "2\n", 0, "2\n"},
        {"declined", true, "0", "0\n", -2, ""},
        {"failed", false, "1", "0\n", -2, ""},
        {"left an empty log", false, "0", "", -2, ""},
    };
    for (const Case_t& testCase : k_cases) {
        m_tool.Answer(testCase.bDeclined, testCase.pchExitCode);
        support::WriteFile(TempPath("log"), testCase.pchLog);
        const MaintenanceToolRun_t run = RunMaintenanceTool("remove", true);
        EXPECT_EQ(run.nResult, testCase.nExpected) << testCase.pchWhat;
        EXPECT_EQ(run.sOutput, testCase.pchOutput) << testCase.pchWhat;
    }
    // Four cases leave three lines, since a declined start never gets as far as the script.
    EXPECT_EQ(support::ReadFile(TempPath("commands")), "remove\nremove\nremove\n");
}

TEST_F(MaintenanceTool, AMissingToolFailsToStart) {
    fs::remove(m_tool.Path());
    EXPECT_EQ(RunMaintenanceTool("disableenhancedpowermanagement", false).nResult, -2);
}

} // namespace
