#include "os/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int GetNiceness() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(os::GetCurrentThreadId()));
}

// A higher number takes no right, so every user's run shows it; in a thread of its own, whose
// niceness goes with it.
TEST(StartThreadsAtNiceness, ThreadsStartedMeanwhileKeepItAndTheCallerHasItsOwnAgain) {
    std::thread([] {
        const int nOwn = GetNiceness();
        const int nLower = std::min(nOwn + 3, 19);
        int nDuring = 0, nStarted = 0, nStartedAfter = 0;
        {
            const os::CStartThreadsAtNiceness lower(nLower);
            ASSERT_TRUE(lower);
            nDuring = GetNiceness();
            std::thread([&] { nStarted = GetNiceness(); }).join();
        }
        EXPECT_EQ(nDuring, nLower);
        EXPECT_EQ(nStarted, nLower);
        // Coming back takes the right to lower the number, which the test's user may lack.
        if (geteuid() == 0) {
            EXPECT_EQ(GetNiceness(), nOwn);
            std::thread([&] { nStartedAfter = GetNiceness(); }).join();
            EXPECT_EQ(nStartedAfter, nOwn);
        }
    }).join();
}

} // namespace
