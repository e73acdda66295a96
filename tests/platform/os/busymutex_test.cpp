#include "os/namedmutex.h"
#include "support/counting/allocations.h"
#include "support/privatesystem.h"

#include <latch>
#include <thread>

using namespace os;
using namespace std::chrono_literals;

namespace {

using BusyNamedMutex = support::PrivateSystem;

constexpr const char* k_pchName = "busy";

/// A lock that finds the mutex held by a live thread, whether it only tries or waits on past the
/// look for a gone holder, allocates nothing and times out: every frame of an application takes
/// locks that the server may hold at that moment.
TEST_F(BusyNamedMutex, ALockThatFindsItHeldAllocatesNothing) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    // A thread's first lock learns its own start time.
    ASSERT_EQ(mutex->Lock(), ELockResult::Locked);
    ASSERT_TRUE(mutex->Unlock());

    std::latch held(1), done(1);
    std::jthread holder([&] {
        auto own = CNamedMutex::OpenOrCreate(k_pchName);
        own->Lock();
        held.count_down();
        done.wait();
        own->Unlock();
    });
    held.wait();
    const CDeadline deadlines[] = {CDeadline::AtTicks(0), CDeadline(60ms)};
    for (const CDeadline& deadline : deadlines) {
        const size_t unBefore = support::GetThreadAllocations();
        EXPECT_EQ(mutex->Lock(deadline), ELockResult::TimedOut);
        EXPECT_EQ(support::GetThreadAllocations(), unBefore);
    }
    done.count_down();
    holder.join();
    EXPECT_EQ(mutex->Lock(CDeadline::AtTicks(0)), ELockResult::Locked);
}

} // namespace
