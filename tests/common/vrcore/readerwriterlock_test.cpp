/*
 * Runs readers against writers that raise two counters in step under the exclusive lock. A reader
 * that sees them differ was let in beside a writer, and a total below 4000 means two writers
 * overlapped.
 */
#include "vrcore/readerwriterlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ReaderWriterLock, WritersAreAloneAndGetInBetweenBusyReaders) {
    constexpr int k_nWrites = 2000;
    CReaderWriterLock lock;
    std::atomic<int> nFirst = 0, nSecond = 0, nTornReads = 0;

    const auto Read = [&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const CSharedLockScope scope(lock);
            nTornReads += nFirst != nSecond;
        }
    };
    const auto Write = [&] {
        for (int i = 0; i < k_nWrites; ++i) {
            const CExclusiveLockScope scope(lock);
            nFirst = nFirst + 1;
            nSecond = nSecond + 1;
        }
    };
    {
        const CSharedLockScope sharedWithAnother(lock);
        // Joined at the end of the statement, so this would hang if readers shut each other out.
        std::jthread([&] { const CSharedLockScope scope(lock); });
    }
    {
        // Declared first, the readers are stopped last, so the writers must finish while reading
        // goes on.
        const std::jthread readers[] = {std::jthread(Read), std::jthread(Read), std::jthread(Read)};
        const std::jthread writers[] = {std::jthread(Write), std::jthread(Write)};
    }
    EXPECT_EQ(nSecond, 2 * k_nWrites);
    EXPECT_EQ(nTornReads, 0);
}

} // namespace
