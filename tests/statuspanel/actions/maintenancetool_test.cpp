#include "statuspanel/controller/maintenancetool.h"
#include "support/privatesystem.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// The runtime's maintenance tool as a script that leaves the log and ends as the test says, and
/// the elevation prompt's stand-in as "pkexec".
class MaintenanceTool : public support::PrivateSystem {
protected:
    void SetUp() override {
        fs::create_directories(TempPath("path"));
        fs::create_symlink(support::BuildPath("testbin/elevate"), TempPath("path/pkexec"));
        SetVariable("PATH", TempPath("path") + ":" + getenv("PATH"));
        SetVariable("ELEVATE_DECLINE", TempPath("decline"));
        fs::create_directories(TempPath("runtime/bin/linux64"));
        support::WriteFile(Tool(), "#!/bin/sh\necho \"$1\" >> \"" + TempPath("commands") +
                                       "\"\ncat \"" + TempPath("log") +
                                       "\" > \"$0.log\"\nexit $(cat \"" + TempPath("exitcode") +
                                       "\")\n");
        fs::permissions(Tool(), fs::perms::owner_all);
        SetVariable("VR_OVERRIDE", TempPath("runtime"));
    }

    std::string Tool() const { return TempPath("runtime/bin/linux64/usbscrub"); }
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
    const Case_t k_cases[] = {
        {"succeeded", false, "0", "2\n", 0, "2\n"},
        {"declined", true, "0", "0\n", -2, ""},
        {"failed", false, "1", "0\n", -2, ""},
        {"left an empty log", false, "0", "", -2, ""},
    };
    for (const Case_t& testCase : k_cases) {
        if (testCase.bDeclined)
            support::WriteFile(TempPath("decline"), "");
        else
            fs::remove(TempPath("decline"));
        support::WriteFile(TempPath("exitcode"), testCase.pchExitCode);
        support::WriteFile(TempPath("log"), testCase.pchLog);
        const MaintenanceToolRun_t run = RunMaintenanceTool("remove", true);
        EXPECT_EQ(run.nResult, testCase.nExpected) << testCase.pchWhat;
        EXPECT_EQ(run.sOutput, testCase.pchOutput) << testCase.pchWhat;
    }
    EXPECT_EQ(support::ReadFile(TempPath("commands")), "remove\nremove\nremove\n");
}

TEST_F(MaintenanceTool, AMissingToolFailsToStart) {
    fs::remove(Tool());
    EXPECT_EQ(RunMaintenanceTool("disableenhancedpowermanagement", false).nResult, -2);
}

} // namespace
