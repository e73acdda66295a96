// A named mutex whose record another process wrote over: whoever waits for it takes it, as after
// its holder's death, before long, and no process trusts what it finds there.

#include "os/namedmutex.h"
#include "support/privatesystem.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace os;
using namespace support;

namespace {

constexpr const char* k_pchName = "VR_ScribbledMutex";

/// What another process may leave in the record: a part of it, or all.
struct Scribble_t {
    const char* pchName;
    size_t unOffset;
    size_t unSize; ///< Up to the end of the record where it is larger.
    int nByte;     ///< -1 for random bytes.
};

constexpr Scribble_t k_scribbles[] = {
    {"first word random", 0, 4, -1}, {"second word random", 4, 4, -1}, {"all random", 0, 64, -1},
    {"all ones", 0, 64, 0xFF},       {"all zeros", 0, 64, 0},          {"all letters", 0, 64, 'A'},
    {"all high bits", 0, 64, 0x80},
};

void Scribble(const Scribble_t& scribble, uint32_t unSeed) {
    const auto record = CSharedMemory::Open(std::string(k_pchName) + ".mutex");
    ASSERT_TRUE(record);
    std::mt19937 random(unSeed);
    auto bytes = record->Bytes().subspan(scribble.unOffset);
    bytes = bytes.first(std::min(bytes.size(), scribble.unSize));
    for (std::byte& b : bytes)
        b = std::byte(scribble.nByte >= 0 ? scribble.nByte : random());
}

/// Locks the mutex twice, as a recursive holder does, says so, and lets go when told; then says
/// "free" once it has.
CHILD_PROCESS(HoldMutex) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    if (!mutex || !IsLocked(mutex->Lock(k_patience)) || !IsLocked(mutex->Lock(k_patience)))
        return 1;
    TellParent("locked");
    HearParent();
    mutex->Unlock();
    mutex->Unlock();
    TellParent("free");
    HearParent();
    return 0;
}

/// Says "locked" once it has the mutex.
CHILD_PROCESS(TakeMutex) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    if (!mutex || !IsLocked(mutex->Lock(k_patience)))
        return 1;
    TellParent("locked");
    HearParent();
    return 0;
}

/// Says "ready" once it has the mutex open, locks it when the parent says so and lets go at once,
/// then says "abandoned" or "locked", and "kept" where it still held the lock as it let go.
CHILD_PROCESS(LockOnceWhenTold) {
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    if (!mutex)
        return 1;
    TellParent("ready");
    if (!HearParent())
        return 1;
    const ELockResult eResult = mutex->Lock(k_patience);
    if (!IsLocked(eResult))
        return 1;
    const bool bKept = mutex->Unlock();
    TellParent(std::string(eResult == ELockResult::Abandoned ? "abandoned" : "locked") +
               (bKept ? " kept" : " lost"));
    return 0;
}

class ScribbledMutex : public PrivateSystem, public testing::WithParamInterface<Scribble_t> {
protected:
    /// A holder in another process that locked the mutex twice, whose record was then written over.
    CChildProcess StartScribbledHolder() {
        auto holder = StartChild("HoldMutex");
        EXPECT_TRUE(holder.WaitForLine("locked"));
        Scribble(GetParam(), m_unSeed);
        return holder;
    }

    const uint32_t m_unSeed = std::random_device()();
};

TEST_P(ScribbledMutex, IsTakenWhenNobodyHoldsIt) {
    SCOPED_TRACE("seed " + std::to_string(m_unSeed));
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    ASSERT_NO_FATAL_FAILURE(Scribble(GetParam(), m_unSeed));
    ASSERT_TRUE(IsLocked(mutex->Lock(k_patience)));
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_TRUE(StartChild("TakeMutex").WaitForLine("locked"));
}

TEST_P(ScribbledMutex, ItsHolderInAnotherProcessLetsGoAndTheWaiterTakesIt) {
    SCOPED_TRACE("seed " + std::to_string(m_unSeed));
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    auto holder = StartScribbledHolder();
    ASSERT_FALSE(HasFatalFailure());
    holder.WriteLine("unlock");
    ASSERT_TRUE(holder.WaitForLine("free"));
    EXPECT_TRUE(IsLocked(mutex->Lock(k_patience)));
    EXPECT_TRUE(mutex->Unlock());
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_P(ScribbledMutex, AWaiterTakesItAsAbandonedFromAHolderThatKeepsIt) {
    SCOPED_TRACE("seed " + std::to_string(m_unSeed));
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    auto holder = StartScribbledHolder();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(mutex->Lock(k_patience), ELockResult::Abandoned);

    // The holder lets go of what it no longer holds without harm, and another waits for this
    // thread as for any holder.
    holder.WriteLine("unlock");
    ASSERT_TRUE(holder.WaitForLine("free"));
    EXPECT_EQ(mutex->Lock(std::chrono::milliseconds(0)), ELockResult::Locked);
    auto waiter = StartChild("TakeMutex");
    EXPECT_FALSE(waiter.WaitForLine("locked", CDeadline(std::chrono::milliseconds(200))));
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_TRUE(mutex->Unlock());
    EXPECT_TRUE(waiter.WaitForLine("locked"));
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_P(ScribbledMutex, ThisThreadHoldingItLetsGoForOthers) {
    SCOPED_TRACE("seed " + std::to_string(m_unSeed));
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    ASSERT_TRUE(IsLocked(mutex->Lock()));
    ASSERT_TRUE(IsLocked(mutex->Lock()));
    ASSERT_NO_FATAL_FAILURE(Scribble(GetParam(), m_unSeed));
    mutex->Unlock();
    mutex->Unlock();
    EXPECT_TRUE(StartChild("TakeMutex").WaitForLine("locked"));

    // And the thread's other mutexes are as they were.
    auto other = CNamedMutex::OpenOrCreate("VR_OtherMutex");
    ASSERT_TRUE(IsLocked(other->Lock()));
    EXPECT_TRUE(other->Unlock());
}

// Whoever comes first makes the record anew, and those who find it made leave it as it is: no
// lock taken since is lost to a second making.
TEST_P(ScribbledMutex, HoldersThatFindItAtOnceTakeItInTurnAndOnlyTheFirstAsAbandoned) {
    SCOPED_TRACE("seed " + std::to_string(m_unSeed));
    constexpr size_t k_unHolders = 8;
    auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
    ASSERT_TRUE(mutex);
    std::vector<CChildProcess> holders;
    for (size_t unHolder = 0; unHolder < k_unHolders; ++unHolder) {
        holders.push_back(StartChild("LockOnceWhenTold"));
        ASSERT_TRUE(holders.back().WaitForLine("ready"));
    }
    ASSERT_NO_FATAL_FAILURE(Scribble(GetParam(), m_unSeed));
    for (CChildProcess& holder : holders)
        holder.WriteLine("go");

    std::map<std::string, size_t> outcomes;
    for (CChildProcess& holder : holders) {
        ++outcomes[holder.ReadLine().value_or("no answer")];
        EXPECT_EQ(holder.Wait(), 0);
    }
    EXPECT_EQ(outcomes, (std::map<std::string, size_t>{{"abandoned kept", 1},
                                                       {"locked kept", k_unHolders - 1}}));
}

INSTANTIATE_TEST_SUITE_P(, ScribbledMutex, testing::ValuesIn(k_scribbles), [](const auto& info) {
    std::string sName = info.param.pchName;
    std::ranges::replace(sName, ' ', '_');
    return sName;
});

} // namespace
