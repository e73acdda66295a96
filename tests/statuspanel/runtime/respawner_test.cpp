/*
 * Runs the respawner program against a child process that stays alive until told to end. The log
 * shows that the respawner has begun, a missing file shows that it still waits, and the file's
 * content shows where the program was started.
 */
#include "support/privatesystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace support;

// Reports that it runs, then blocks in HearParent until the test closes its input.
CHILD_PROCESS(WaitForParent) {
    TellParent("running");
    HearParent();
    return 0;
}

class Respawner : public PrivateSystem {};

TEST_F(Respawner, StartsTheProgramInItsFolderOnlyOnceTheProcessHasEnded) {
    CChildProcess waitedFor = StartChild("WaitForParent");
    ASSERT_TRUE(waitedFor.WaitForLine("running"));
    const std::string sFolder = TempPath("working folder");
    std::filesystem::create_directories(sFolder);
    const std::string sStarted = TempPath("started.txt");

    // The shell takes the argument after the script as $0, so pwd writes the working folder into
    // sStarted. The space in the folder's name shows that it is passed on whole.
    CChildProcess respawner = StartProgram(
        {RuntimePath("bin/linux64/respawner"), "start", "Restarting Lumetra", "0",
         std::to_string(waitedFor.Id()), sFolder, "/bin/sh", "-c", "pwd > \"$0\"", sStarted});
    ASSERT_TRUE(WaitForLog("respawner.txt", "start Restarting Lumetra 0 " +
                                                std::to_string(waitedFor.Id()) + " " + sFolder +
                                                " /bin/sh -c"));
    EXPECT_FALSE(std::filesystem::exists(sStarted));

    waitedFor.CloseInput();
    ASSERT_EQ(waitedFor.Wait(), 0);
    EXPECT_EQ(respawner.Wait(), 0);
    // The respawner can exit before the shell has written the file, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(sStarted) == sFolder + "\n"; }));
}

TEST_F(Respawner, ACommandLineWithoutAProgramIsRefused) {
    CChildProcess respawner =
        StartProgram({RuntimePath("bin/linux64/respawner"), "start", "Restarting", "0", "1"});
    EXPECT_EQ(respawner.Wait(), 2);
    EXPECT_TRUE(WaitForLog("respawner.txt", "Usage: respawner start"));
}

} // namespace
