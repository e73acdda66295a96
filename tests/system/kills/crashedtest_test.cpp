// A test program that crashes takes the programs that it started with it: left running, they hold
// its output open, and ctest waits for them until the test's time-out instead of reporting the
// crash at once.

#include "os/slowdown.h"
#include "support/childprocess.h"
#include "support/crashguard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

using namespace support;

namespace {

/// Starts a shell that starts a sleeper, both writing to this process's own output, which the
/// test reads; then crashes as the argument says once the test asks.
CHILD_PROCESS(CrashesWhileItsProgramsRun) {
    KillDescendantsOnCrash();
    auto shell =
        os::CProcess::Spawn({.arguments = {"sh", "-c", "sleep 600 & echo \"$$ $!\"; wait"}});
    if (!shell || !HearParent())
        return 1;
    if (arguments.at(0) == "fault")
        *static_cast<volatile int*>(nullptr) = 1;
    else
        std::abort();
    return 2;
}

TEST(CrashedTest, EndsTheProgramsThatItStartedAndTheirsSoThatItsOutputCloses) {
    const struct {
        const char* pchHow;
        int nSignal;
    } k_cases[] = {{"fault", SIGSEGV}, {"abort", SIGABRT}};
    for (const auto& [pchHow, nSignal] : k_cases) {
        // The sanitizers take a fault for themselves and end the program with their own report.
        if (nSignal == SIGSEGV && os::k_nBuildSlowdown > 1)
            continue;
        CChildProcess test = StartChild("CrashesWhileItsProgramsRun", {pchHow});
        std::istringstream ids(test.ReadLine().value_or(""));
        uint32_t unShell = 0, unSleeper = 0;
        ASSERT_TRUE(ids >> unShell >> unSleeper) << pchHow;
        test.WriteLine("crash");

        test.ReadAll();
        EXPECT_EQ(test.Wait(), 128 + nSignal) << pchHow;
        EXPECT_TRUE(WaitFor([&] {
            return !os::IsProcessRunning(unShell) && !os::IsProcessRunning(unSleeper);
        })) << pchHow
            << ": a program that it started still runs";
        for (const uint32_t unLeft : {unSleeper, unShell})
            kill(static_cast<pid_t>(unLeft), SIGKILL);
    }
}

} // namespace
