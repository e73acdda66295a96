#include "os/sharedmemory.h"
#include "support/privatesystem.h"
#include "vrcore/asserthandler.h"
#include "vrcore/ipc/blocktakes/blocktakes.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

using namespace support;

namespace {

constexpr std::chrono::milliseconds k_halfTheStallTime{CVRIPCSharedState::k_unStallTimeoutMs / 2};

struct Score_t {
    static constexpr SharedBlockInfo_t k_info{"Score", "ScoreMutex"};
    uint32_t unValue;
};

CHILD_PROCESS(HoldScore) {
    CSharedBlock<Score_t> score;
    if (!score.Init())
        return 1;
    const auto lock = score.Lock();
    TellParent(std::to_string(++lock->unValue));
    HearParent();
    return 0;
}

/// A process of a system whose server has not come, or has gone.
class SharedBlockWithoutServer : public PrivateSystem {
protected:
    std::vector<std::string> m_asserts;
    CAssertHandlerRegistration m_handler{
        [this](const char* pchText, auto...) { m_asserts.push_back(pchText); }};
};

class SharedBlock : public SharedBlockWithoutServer {
protected:
    void SetUp() override { ASSERT_TRUE(InitSharedResourceNamespace()); }
    void TearDown() override { ShutdownSharedResourceNamespace(); }
};

TEST_F(SharedBlock, OutlivesKilledHoldersAndGoesWithTheLast) {
    auto first = StartChild("HoldScore");
    ASSERT_EQ(first.ReadLine(), "1");
    auto pMutex = CreateNamespacedMutex("ScoreMutex");
    CReadOnlySharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    EXPECT_FALSE(pMutex->Wait(1));

    first.Kill();
    EXPECT_TRUE(pMutex->Wait(k_unWaitForever));
    EXPECT_TRUE(pMutex->Release());

    auto second = StartChild("HoldScore");
    ASSERT_EQ(second.ReadLine(), "2");
    score.Close();
    second.Kill();
    bool bCreated = false;
    EXPECT_TRUE(
        CreateNamespacedSharedMemory("Score", 4, IPC::ESharedMemAccess::ReadOnly, &bCreated));
    EXPECT_TRUE(bCreated);
}

TEST_F(SharedBlock, AStoppedHolderStallsTakesOnlyUntilItDies) {
    auto holder = StartChild("HoldScore");
    ASSERT_EQ(holder.ReadLine(), "1");
    holder.Signal(os::ESignal::Stop);
    CSharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    for (int nTake = 0; nTake < 2; ++nTake) {
        // A copy of the block as it stood, which takes writes into nothing.
        const auto stalled = score.Lock();
        ASSERT_TRUE(stalled);
        ASSERT_NE(stalled.Get(), score.GetUnlocked());
        EXPECT_EQ(stalled->unValue, 1u);
        stalled->unValue = 7;
    }
    EXPECT_EQ(score.GetUnlocked()->unValue, 1u);

    holder.Kill();
    {
        const auto taken = score.Lock();
        EXPECT_EQ(taken.Get(), score.GetUnlocked());
        ++taken->unValue;
    }
    EXPECT_EQ(score.GetUnlocked()->unValue, 2u);
}

TEST_F(SharedBlock, OnceStalledATakeStillWaitsForAThreadOfThisProcessThatHoldsIt) {
    CSharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    std::atomic<bool> bTaken = false, bGotTheBlock = false;
    std::jthread waiter;
    {
        const auto held = score.Lock();
        // Held past the stall time, the block looks stalled to another thread.
        std::thread([&] { EXPECT_NE(score.Lock().Get(), score.GetUnlocked()); }).join();
        waiter = std::jthread([&] {
            const auto taken = score.Lock();
            bGotTheBlock = taken.Get() == score.GetUnlocked() && taken->unValue == 5;
            bTaken = true;
        });
        held->unValue = 5;
        // A copy, which could tear beside this thread's writes, would come at once.
        EXPECT_FALSE(WaitFor([&] { return bTaken.load(); }, k_halfTheStallTime));
    }
    waiter.join();
    EXPECT_TRUE(bGotTheBlock);
}

/// Another thread of this process, which takes the block and tells when it has.
class CBlockWaiter {
public:
    explicit CBlockWaiter(const CSharedBlock<Score_t>& score)
        : m_thread([this, &score] {
              const auto taken = score.Lock();
              m_bTaken = true;
          }) {}

    bool HasTaken() const { return m_bTaken; }

private:
    std::atomic<bool> m_bTaken = false;
    std::jthread m_thread;
};

// Another process may write over the mutex's record, after which a waiter takes it as abandoned:
// a thread of this process still waits for another that holds the block.
TEST_F(SharedBlock, TwoThreadsOfThisProcessNeverHoldItTogetherWhateverIsWrittenOverItsMutex) {
    CSharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    std::optional<CBlockWaiter> waiter;
    {
        const auto held = score.Lock();
        ASSERT_TRUE(held.IsHeld());
        const auto record = os::CSharedMemory::Open(
            "ScoreMutex" + GetSharedResourceNamespaceSuffix() + "-IPCWrapper.mutex");
        ASSERT_TRUE(record);
        std::ranges::fill(record->Bytes(), std::byte{0});
        waiter.emplace(score);
        EXPECT_FALSE(WaitFor([&] { return waiter->HasTaken(); }, k_halfTheStallTime));
    }
    EXPECT_TRUE(WaitFor([&] { return waiter->HasTaken(); }));
}

// A thread that holds the block takes it again at once, and another waits for both holds to end.
TEST_F(SharedBlock, AThreadTakesItAgainWhileItHoldsItAndOthersWaitForBothHolds) {
    CSharedBlock<Score_t> score;
    ASSERT_TRUE(score.Init());
    std::optional<CBlockWaiter> waiter;
    {
        const auto outer = score.Lock();
        {
            const auto inner = score.Lock();
            ASSERT_TRUE(inner.IsHeld());
            waiter.emplace(score);
        }
        EXPECT_FALSE(WaitFor([&] { return waiter->HasTaken(); }, k_halfTheStallTime));
    }
    EXPECT_TRUE(WaitFor([&] { return waiter->HasTaken(); }));
}

// A holder that waits for the mutex, of this block or another, is not holding on too long: a
// waiter that gave up then would copy the block beside the writes that follow the wait.
TEST(BlockThreads, AHoldersWaitForAMutexDoesNotCountAgainstTheTimeOutOfItsWaiters) {
    IPC::SharedBlockTakes_t takes;
    ASSERT_TRUE(IPC::TakeBlockThreads(takes, std::chrono::milliseconds(0)));
    std::optional<IPC::CHolderWaits> waits(std::in_place);
    std::atomic<int> nTaken = -1;
    std::jthread waiter([&] {
        const bool bTaken = IPC::TakeBlockThreads(takes, std::chrono::milliseconds(10));
        if (bTaken)
            IPC::LetBlockThreadsGo(takes);
        nTaken = bTaken;
    });
    EXPECT_FALSE(WaitFor([&] { return nTaken != -1; }, k_halfTheStallTime));
    waits.reset();
    // The hold goes on without a wait, and now counts.
    EXPECT_TRUE(WaitFor([&] { return nTaken != -1; }));
    EXPECT_EQ(nTaken, 0);
    IPC::LetBlockThreadsGo(takes);
}

// A wait that begins and ends while another thread waits for the block starts that thread's count
// again: what it counts is the hold since.
TEST(BlockThreads, AHoldersWaitThatEndsWithinAWaitersTimeOutStartsItsCountAgain) {
    constexpr std::chrono::milliseconds k_timeOut(1000);
    IPC::SharedBlockTakes_t takes;
    ASSERT_TRUE(IPC::TakeBlockThreads(takes, std::chrono::milliseconds(0)));
    std::atomic<int> nTaken = -1;
    std::jthread waiter([&] {
        const bool bTaken = IPC::TakeBlockThreads(takes, k_timeOut);
        if (bTaken)
            IPC::LetBlockThreadsGo(takes);
        nTaken = bTaken;
    });
    const auto HasEnded = [&] { return nTaken != -1; };
    EXPECT_FALSE(WaitFor(HasEnded, k_timeOut / 10));
    {
        const IPC::CHolderWaits waits;
        EXPECT_FALSE(WaitFor(HasEnded, k_timeOut * 3 / 10));
    }
    // Past the time-out counted from the waiter's start, well within that from the wait's end.
    EXPECT_FALSE(WaitFor(HasEnded, k_timeOut * 8 / 10));
    IPC::LetBlockThreadsGo(takes);
    EXPECT_TRUE(WaitFor(HasEnded));
    EXPECT_EQ(nTaken, 1);
}

/// Large enough that copying it takes a while.
struct Tally_t {
    static constexpr SharedBlockInfo_t k_info{"Tally", "TallyMutex"};
    std::array<uint32_t, 64 * 1024> values;
};

TEST_F(SharedBlock, ACopyOfAStalledBlockNeverOverlapsTheWritesOfAThreadOfThisProcess) {
    CSharedBlock<Tally_t> tally;
    ASSERT_TRUE(tally.Init());
    // Stands for another process that keeps the block locked now and then: no take counts it.
    const auto pNeighbour = CreateNamespacedMutex("TallyMutex");
    std::atomic<bool> bDone = false;
    std::atomic<int> nCopies = 0, nTorn = 0, nWrites = 0;
    std::jthread copier([&] {
        while (!bDone) {
            if (const auto lock = tally.Lock(); lock.Get() != tally.GetUnlocked()) {
                const uint32_t unFirst = lock->values[0];
                nTorn +=
                    std::ranges::any_of(lock->values, [&](uint32_t v) { return v != unFirst; });
                ++nCopies;
            }
            std::this_thread::yield();
        }
    });
    std::jthread writer([&] {
        for (uint32_t unRound = 1; !bDone; ++unRound) {
            if (const auto lock = tally.Lock(); lock.Get() == tally.GetUnlocked()) {
                lock->values.fill(unRound);
                ++nWrites;
            }
            std::this_thread::yield();
        }
    });
    // Each time, the neighbour lets go while the copier is likely in the middle of a copy.
    for (int nStall = 0; nStall < 3; ++nStall) {
        ASSERT_TRUE(pNeighbour->Wait(k_unWaitForever));
        const int nCopiesBefore = nCopies;
        EXPECT_TRUE(WaitFor([&] { return nCopies > nCopiesBefore + 2; }));
        const int nWritesBefore = nWrites;
        ASSERT_TRUE(pNeighbour->Release());
        EXPECT_TRUE(WaitFor([&] { return nWrites > nWritesBefore; }));
    }
    bDone = true;
    EXPECT_EQ(nTorn, 0);
}

TEST_F(SharedBlock, ASectionThatIsTooSmallIsRefused) {
    using enum IPC::ESharedMemAccess;
    const auto pOwner = CreateNamespacedSharedMemory("Section", 1000, ReadWrite);
    EXPECT_TRUE(CreateNamespacedSharedMemory("Section", 10, ReadOnly));
    EXPECT_FALSE(CreateNamespacedSharedMemory("Section", 2000, ReadOnly));
    EXPECT_FALSE(CreateNamespacedSharedMemory("Section", 10, IPC::ESharedMemAccess(3)));
}

TEST_F(SharedBlock, LockingInsideALeafIsReported) {
    CSharedBlock<Score_t> outer, leaf, leafAgain;
    ASSERT_TRUE(outer.Init());
    ASSERT_TRUE(leaf.Init({"Leaf", "LeafMutex", true}) &&
                leafAgain.Init({"Leaf", "LeafMutex", true}));
    {
        const auto outerLock = outer.Lock();
        const auto leafLock = leaf.Lock();
        ++leaf.Lock()->unValue;
        ++leafAgain.Lock()->unValue;
        EXPECT_THAT(m_asserts, testing::IsEmpty());
        ++outer.Lock()->unValue;
    }
    ++outer.Lock()->unValue;
    EXPECT_THAT(m_asserts, testing::ElementsAre(testing::HasSubstr("Score while Leaf")));
}

TEST_F(SharedBlockWithoutServer, FailsToOpenUntilAServerGivesTheNamespace) {
    // Without a server the namespace is asked for until the client gives up.
    ASSERT_FALSE(InitSharedResourceNamespaceClient());
    CSharedBlock<Score_t> score;
    EXPECT_FALSE(score.Init());
    EXPECT_THAT(m_asserts, testing::IsEmpty());

    ASSERT_TRUE(InitSharedResourceNamespace());
    EXPECT_TRUE(InitSharedResourceNamespaceClient());
    EXPECT_TRUE(score.Init());
    ShutdownSharedResourceNamespace();
}

} // namespace
