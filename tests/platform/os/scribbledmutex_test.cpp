// A named mutex whose record another process wrote over: whoever waits for it takes it, as after
// its holder's death, before long, and no process trusts what it finds there.

#include "os/namedmutex.h"
#include "support/privatesystem.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>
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

    /// The mutex of every case, open before its scribbles.
    void SetUp() override {
        auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
        ASSERT_TRUE(mutex);
        m_mutex.emplace(std::move(*mutex));
    }

    /// The holder lets go when told and ends well.
    static void EndHolder(CChildProcess& holder) {
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
    }

    const uint32_t m_unSeed = std::random_device()();
    const testing::ScopedTrace m_seedTrace{__FILE__, __LINE__, "seed " + std::to_string(m_unSeed)};
    std::optional<CNamedMutex> m_mutex;
};

TEST_P(ScribbledMutex, IsTakenWhenNobodyHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(Scribble(GetParam(), m_unSeed));
    ASSERT_TRUE(IsLocked(m_mutex->Lock(k_patience)));
    EXPECT_TRUE(m_mutex->Unlock());
    EXPECT_TRUE(StartChild("TakeMutex").WaitForLine("locked"));
}

TEST_P(ScribbledMutex, ItsHolderInAnotherProcessLetsGoAndTheWaiterTakesIt) {
    auto holder = StartScribbledHolder();
    ASSERT_FALSE(HasFatalFailure());
    holder.WriteLine("unlock");
    ASSERT_TRUE(holder.WaitForLine("free"));
    EXPECT_TRUE(IsLocked(m_mutex->Lock(k_patience)));
    EXPECT_TRUE(m_mutex->Unlock());
    EndHolder(holder);
}

TEST_P(ScribbledMutex, AWaiterTakesItAsAbandonedFromAHolderThatKeepsIt) {
    auto holder = StartScribbledHolder();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_mutex->Lock(k_patience), ELockResult::Abandoned);

    // The holder lets go of what it no longer holds without harm, and another waits for this
    // thread as for any holder.
    holder.WriteLine("unlock");
    ASSERT_TRUE(holder.WaitForLine("free"));
    EXPECT_EQ(m_mutex->Lock(std::chrono::milliseconds(0)), ELockResult::Locked);
    auto waiter = StartChild("TakeMutex");
    EXPECT_FALSE(waiter.WaitForLine("locked", CDeadline(std::chrono::milliseconds(200))));
    EXPECT_TRUE(m_mutex->Unlock());
    EXPECT_TRUE(m_mutex->Unlock());
    EXPECT_TRUE(waiter.WaitForLine("locked"));
    EndHolder(holder);
}

TEST_P(ScribbledMutex, ThisThreadHoldingItLetsGoForOthers) {
    ASSERT_TRUE(IsLocked(m_mutex->Lock()));
    ASSERT_TRUE(IsLocked(m_mutex->Lock()));
    ASSERT_NO_FATAL_FAILURE(Scribble(GetParam(), m_unSeed));
    m_mutex->Unlock();
    m_mutex->Unlock();
    EXPECT_TRUE(StartChild("TakeMutex").WaitForLine("locked"));

    // And the thread's other mutexes are as they were.
    auto other = CNamedMutex::OpenOrCreate("VR_OtherMutex");
    ASSERT_TRUE(IsLocked(other->Lock()));
    EXPECT_TRUE(other->Unlock());
}

// Whoever comes first makes the record anew, and those who find it made leave it as it is: no
// lock taken since is lost to a second making.
TEST_P(ScribbledMutex, HoldersThatFindItAtOnceTakeItInTurnAndOnlyTheFirstAsAbandoned) {
    constexpr size_t k_unHolders = 8;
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

/// When the thread started, in clock ticks since boot, as /proc says; 0 where it cannot tell.
uint64_t StartTicksOf(pid_t nThread) {
    std::ifstream stat("/proc/" + std::to_string(nThread) + "/stat");
    std::string sLine;
    std::getline(stat, sLine);
    const size_t unNameEnd = sLine.rfind(')');
    if (unNameEnd == std::string::npos)
        return 0;
    std::istringstream fields(sLine.substr(unNameEnd + 2));
    std::string sField;
    for (int nField = 3; nField < 22 && fields >> sField;)
        ++nField;
    uint64_t ulTicks = 0;
    fields >> ulTicks;
    return ulTicks;
}

uint64_t TicksSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ulPerSecond = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    return static_cast<uint64_t>(now.tv_sec) * ulPerSecond +
           static_cast<uint64_t>(now.tv_nsec) * ulPerSecond / 1'000'000'000u;
}

/// A thread with the id of a thread that is gone, as a busy machine hands ids on before long. It
/// runs its task, and then lives until it is destroyed. The kernel is told the id to hand out next
/// where this process may (/proc/sys/kernel/ns_last_pid); else threads are started until the ids
/// come round, where they are few.
class CHeirThread {
public:
    CHeirThread(pid_t nId, std::function<void()> task) {
        std::ofstream nextId("/proc/sys/kernel/ns_last_pid");
        std::ifstream ids("/proc/sys/kernel/pid_max");
        long nIds = 0;
        ids >> nIds;
        const bool bCanSetId = nextId.is_open();
        if (!bCanSetId && nIds > 65536) {
            m_sWhyNot = "neither ns_last_pid may be written nor are thread ids few";
            return;
        }
        const CDeadline deadline(k_patience);
        while (!deadline.HasPassed()) {
            if (bCanSetId && !(nextId << nId - 1 << std::flush)) {
                m_sWhyNot = "ns_last_pid may not be written";
                return;
            }
            std::atomic<pid_t> nGot = 0;
            m_thread = std::thread([&, task] {
                const pid_t nOwn = gettid();
                nGot = nOwn;
                nGot.notify_one();
                if (nOwn != nId)
                    return;
                task();
                m_bDone = true;
                m_bDone.notify_one();
                m_bRelease.wait(false);
            });
            nGot.wait(0);
            if (nGot == nId) {
                m_bDone.wait(false);
                return;
            }
            m_thread.join();
        }
        m_sWhyNot = "the id did not come round";
    }

    ~CHeirThread() {
        m_bRelease = true;
        m_bRelease.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    /// Empty once the thread runs with the id.
    const std::string& WhyNot() const { return m_sWhyNot; }

private:
    std::thread m_thread;
    std::atomic<bool> m_bDone = false;
    std::atomic<bool> m_bRelease = false;
    std::string m_sWhyNot;
};

using KilledHolder = PrivateSystem;

// A waiter tells the thread that got a killed holder's id from the holder: the mutex reads as
// abandoned, also to that thread, and once that thread holds it, it is held.
TEST_F(KilledHolder, WhoseThreadIdWentToAnotherThreadLeavesTheMutexAbandoned) {
    for (const bool bHeirLocks : {false, true}) {
        SCOPED_TRACE(bHeirLocks ? "the heir locks" : "the heir does nothing");
        auto mutex = CNamedMutex::OpenOrCreate(k_pchName);
        auto heirsMutex = CNamedMutex::OpenOrCreate(k_pchName);
        ASSERT_TRUE(mutex && heirsMutex);
        auto holder = StartChild("TakeMutex");
        ASSERT_TRUE(holder.WaitForLine("locked"));
        const auto nHolder = static_cast<pid_t>(holder.Id());
        // A thread is told from the holder by its start time, in ticks of the kernel's clock: an
        // heir from the holder's own tick would pass for it, where the ids never go round so fast.
        const uint64_t ulHolderStarted = StartTicksOf(nHolder);
        ASSERT_NE(ulHolderStarted, 0u);
        ASSERT_TRUE(WaitFor([&] { return TicksSinceBoot() > ulHolderStarted; }));
        holder.Kill();
        ASSERT_EQ(holder.Wait(), 128 + SIGKILL);

        ELockResult eHeirs = ELockResult::Failed;
        const CHeirThread heir(nHolder, [&] {
            if (bHeirLocks)
                eHeirs = heirsMutex->Lock(k_patience);
        });
        if (!heir.WhyNot().empty())
            GTEST_SKIP() << heir.WhyNot();
        if (bHeirLocks) {
            EXPECT_EQ(eHeirs, ELockResult::Abandoned);
            EXPECT_EQ(mutex->Lock(std::chrono::milliseconds(200)), ELockResult::TimedOut);
        } else {
            EXPECT_EQ(mutex->Lock(k_patience), ELockResult::Abandoned);
            EXPECT_TRUE(mutex->Unlock());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ScribbledMutex, testing::ValuesIn(k_scribbles), [](const auto& info) {
    std::string sName = info.param.pchName;
    std::ranges::replace(sName, ' ', '_');
    return sName;
});

} // namespace
