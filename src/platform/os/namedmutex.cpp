#include "os/namedmutex.h"

#include "os/futex.h"
#include "os/thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <optional>
#include <type_traits>
#include <unistd.h>

namespace os {
namespace {

/// What the processes share of a named mutex. The lock word holds the holder's thread id, as a
/// robust futex does, with the bits below; 0 while nobody holds it.
struct MutexRecord_t {
    /// Written last where the record is made: a record cut short, or written over, lacks it.
    static constexpr uint32_t k_unMade = 0x4c4d5458;
    static constexpr uint32_t k_unHolderMask = FUTEX_TID_MASK;
    static constexpr uint32_t k_unWaiters = FUTEX_WAITERS;
    static constexpr uint32_t k_unHolderGone = FUTEX_OWNER_DIED; ///< The next lock is abandoned.

    FutexWord lockWord;
    std::atomic<uint32_t> unMark;
    /// The thread id of the last thread that went to take the lock word, in the low half, and its
    /// start time in the high half: written before each try, so that it names the holder unless a
    /// waiter's try came since. The kernel gives a dead thread's id to the next thread before long
    /// on a busy machine, and the start time tells that one from the holder.
    std::atomic<uint64_t> ulHolderStamp;
};
static_assert(offsetof(MutexRecord_t, unMark) == 4 && offsetof(MutexRecord_t, ulHolderStamp) == 8 &&
              sizeof(MutexRecord_t) == 16);
static_assert(std::is_trivially_destructible_v<MutexRecord_t>);

MutexRecord_t& RecordIn(void* pMemory) {
    return *static_cast<MutexRecord_t*>(pMemory);
}

void InitializeMutex(void* pMemory) {
    MutexRecord_t& record = RecordIn(pMemory);
    record.lockWord.store(0, std::memory_order_relaxed);
    record.unMark.store(MutexRecord_t::k_unMade, std::memory_order_release);
}

/// A mutex made anew after another process cut its block short. Whoever held it is no longer
/// known, nor whether what it guards was left half written: the next lock takes it as after the
/// owner's death, and reads as abandoned. The block is live while it is made, so the mark comes
/// last: a waiter that locked before the lock word was marked would lose its lock to the mark.
void InitializeAbandonedMutex(void* pMemory) {
    MutexRecord_t& record = RecordIn(pMemory);
    record.lockWord.store(MutexRecord_t::k_unHolderGone, std::memory_order_relaxed);
    record.unMark.store(MutexRecord_t::k_unMade, std::memory_order_release);
}

void WakeAll(void* pMemory) {
    FutexWake(RecordIn(pMemory).lockWord, k_nWakeAll);
}

/// A record that another process wrote over in place is made anew as abandoned, as a cut one is,
/// unless another holder made it anew first. Under the block's remaking lock, so that this meets
/// neither another holder's repair nor the remaking of a cut, and a lock taken since stays.
void RemakeWrittenOver(void* pMemory) {
    if (RecordIn(pMemory).unMark.load(std::memory_order_acquire) == MutexRecord_t::k_unMade)
        return;
    InitializeAbandonedMutex(pMemory);
    WakeAll(pMemory);
}

uint32_t HolderOf(uint32_t unWord) {
    return unWord & MutexRecord_t::k_unHolderMask;
}

bool IsHeldBy(uint32_t unWord, uint32_t unThread) {
    return (unWord & (MutexRecord_t::k_unHolderMask | MutexRecord_t::k_unHolderGone)) == unThread;
}

/// What /proc says of a thread: its state, and when it started, in clock ticks since boot.
struct ThreadStatus_t {
    char chState = 0;
    uint64_t ulStartTicks = 0;
};

enum class EThreadLookup { Found, Gone, Unknown };

/// A thread id of this run is visible under /proc, also as one of another process's threads.
/// Read with plain system calls into the stack: a lock allocates nothing, not even while it waits.
EThreadLookup LookUpThread(pid_t nThread, ThreadStatus_t& status) {
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", nThread);
    const int nFile = ::open(path, O_RDONLY | O_CLOEXEC);
    if (nFile < 0)
        return errno == ENOENT || errno == ESRCH ? EThreadLookup::Gone : EThreadLookup::Unknown;
    char line[512];
    ssize_t nRead;
    do {
        nRead = ::read(nFile, line, sizeof(line) - 1);
    } while (nRead < 0 && errno == EINTR);
    ::close(nFile);
    const bool bRead = nRead > 0;
    line[bRead ? nRead : 0] = '\0';
    // The state follows the name in parentheses, which may hold blanks and parentheses itself;
    // the start time is the nineteenth field after the state.
    const char* pchNameEnd = bRead ? std::strrchr(line, ')') : nullptr;
    if (!pchNameEnd || pchNameEnd[1] != ' ' || pchNameEnd[2] == '\0')
        return EThreadLookup::Unknown;
    status.chState = pchNameEnd[2];
    const char* pchField = pchNameEnd + 3;
    for (int nField = 0; nField < 18 && pchField; ++nField)
        pchField = std::strchr(pchField + 1, ' ');
    char* pchEnd = nullptr;
    status.ulStartTicks = pchField ? std::strtoull(pchField + 1, &pchEnd, 10) : 0;
    return pchEnd && pchEnd != pchField + 1 ? EThreadLookup::Found : EThreadLookup::Unknown;
}

uint64_t StampOf(uint32_t unThread, uint64_t ulStartTicks) {
    return uint64_t(ulStartTicks & 0xffffffffu) << 32 | unThread;
}

/// The calling thread's stamp, read from /proc once per thread: a forked child's thread has an
/// id of its own, and reads its own. 0 where /proc cannot tell, which names no thread.
uint64_t OwnStamp(uint32_t unSelf) {
    constinit thread_local uint64_t t_ulStamp = 0;
    if (static_cast<uint32_t>(t_ulStamp) != unSelf) {
        ThreadStatus_t status;
        t_ulStamp = LookUpThread(static_cast<pid_t>(unSelf), status) == EThreadLookup::Found
                        ? StampOf(unSelf, status.ulStartTicks)
                        : 0;
    }
    return t_ulStamp;
}

/// Whether the holder that the word names is gone: its id names no thread, or a zombie, or a
/// thread that started at another time than the one that stamped the record. A stamp of another
/// id tells nothing, as a waiter's try came since the holder's. A live holder is never found gone:
/// a thread stamps before it takes the word, and no other thread had its id since it started.
/// Start times are in clock ticks of 10 ms: the ids would have to go round within one for a later
/// thread to pass for the holder.
bool IsHolderGone(const MutexRecord_t& record, uint32_t unWord) {
    const uint32_t unHolder = HolderOf(unWord);
    ThreadStatus_t status;
    switch (LookUpThread(static_cast<pid_t>(unHolder), status)) {
    case EThreadLookup::Gone:
        return true;
    case EThreadLookup::Unknown:
        return false;
    case EThreadLookup::Found:
        break;
    }
    if (status.chState == 'Z' || status.chState == 'X')
        return true;
    const uint64_t ulStamp = record.ulHolderStamp.load(std::memory_order_acquire);
    return static_cast<uint32_t>(ulStamp) == unHolder &&
           ulStamp != StampOf(unHolder, status.ulStartTicks);
}

/// A holder found gone is marked so, and the next lock reads as abandoned. The id is read from
/// shared memory, so it may name no thread at all, which counts as gone. The mark is made under
/// the block's remaking lock, where a thread that took the holder's id takes a word that names
/// it: else that thread could take the word between the look and the mark, and lose it to the mark.
void MarkHolderGoneIfDead(const CSharedMemory& memory, MutexRecord_t& record, uint32_t unWord) {
    if (!IsHolderGone(record, unWord))
        return;
    bool bMarked = false;
    memory.RepairInPlace([&](void*) {
        uint32_t unNow = record.lockWord.load(std::memory_order_acquire);
        if (unNow != unWord || !IsHolderGone(record, unWord))
            return;
        const uint32_t unGone =
            (unWord & MutexRecord_t::k_unWaiters) | MutexRecord_t::k_unHolderGone;
        bMarked = record.lockWord.compare_exchange_strong(unNow, unGone, std::memory_order_relaxed);
    });
    if (bMarked)
        FutexWake(record.lockWord, k_nWakeAll);
}

/// The named mutexes that the calling thread holds, by the record's file, whichever object of this
/// process it locked them through, with the depth of its locks. In the thread's own storage, where
/// no other process reaches: a lock allocates nothing, and a thread_local with nothing to destroy
/// keeps no library loaded.
class CHeldLocks {
public:
    struct Held_t {
        CSharedMemory::FileId_t record;
        int nDepth = 0;
    };

    Held_t* Find(const CSharedMemory::FileId_t& record) {
        const auto end = m_held.begin() + m_unCount;
        const auto found = std::find_if(m_held.begin(), end,
                                        [&](const Held_t& held) { return held.record == record; });
        return found == end ? nullptr : &*found;
    }

    /// Null when the thread holds too many at once.
    Held_t* Add(const CSharedMemory::FileId_t& record) {
        if (m_unCount == m_held.size())
            return nullptr;
        m_held[m_unCount] = {record, 0};
        return &m_held[m_unCount++];
    }

    void Remove(const CSharedMemory::FileId_t& record) {
        const auto end = std::remove_if(m_held.begin(), m_held.begin() + m_unCount,
                                        [&](const Held_t& held) { return held.record == record; });
        m_unCount = static_cast<size_t>(end - m_held.begin());
    }

private:
    std::array<Held_t, 32> m_held{};
    size_t m_unCount = 0;
};
static_assert(std::is_trivially_destructible_v<CHeldLocks>);

constinit thread_local CHeldLocks t_heldLocks;

/// Takes a word that names the calling thread, which holds none that the word may name: it was
/// left by a dead holder whose id this thread has now, or written over. Under the remaking lock,
/// as a holder found gone is marked: see MarkHolderGoneIfDead. False when the word changed.
bool TakeWordThatNamesThisThread(const CSharedMemory& memory, MutexRecord_t& record,
                                 uint32_t unWord, uint64_t ulStamp) {
    bool bTaken = false;
    const auto Take = [&](void*) {
        record.ulHolderStamp.store(ulStamp, std::memory_order_relaxed);
        uint32_t unNow = unWord;
        bTaken = record.lockWord.compare_exchange_strong(unNow, unWord, std::memory_order_acq_rel,
                                                         std::memory_order_relaxed);
    };
    // Where the lock cannot be had, as while the block is cut, the mark is missing too, and the
    // caller finds that first; without it nobody can mark the word meanwhile.
    if (!memory.RepairInPlace(Take))
        Take(nullptr);
    return bTaken;
}

/// Takes the lock word for the calling thread, within the deadline. A holder is looked for only
/// once a wait has lasted a while, or is about to time out, so that a lock that is merely busy
/// costs no look into /proc. Empty once the record lacks its mark: it was written over or cut,
/// and what its word says is nobody's.
std::optional<ELockResult> TakeLockWord(const CSharedMemory& memory, MutexRecord_t& record,
                                        uint32_t unSelf, CDeadline deadline) {
    constexpr Duration k_holderCheck = std::chrono::milliseconds(50);
    // Set as the first wait begins: a lock that is free costs no look at the clock.
    std::optional<int64_t> nCheckAt;
    const uint64_t ulStamp = OwnStamp(unSelf);
    uint32_t unWord = record.lockWord.load(std::memory_order_relaxed);
    for (;;) {
        if (record.unMark.load(std::memory_order_acquire) != MutexRecord_t::k_unMade)
            return std::nullopt;
        const uint32_t unHolder = HolderOf(unWord);
        const bool bGone = unWord & MutexRecord_t::k_unHolderGone;
        if (unHolder == unSelf && !bGone) {
            if (TakeWordThatNamesThisThread(memory, record, unWord, ulStamp))
                return ELockResult::Abandoned;
            unWord = record.lockWord.load(std::memory_order_relaxed);
            continue;
        }
        if (unHolder == 0 || bGone) {
            // The stamp is seen by whoever sees the word that this try writes.
            record.ulHolderStamp.store(ulStamp, std::memory_order_relaxed);
            const uint32_t unTaken = unSelf | (unWord & MutexRecord_t::k_unWaiters);
            if (record.lockWord.compare_exchange_weak(unWord, unTaken, std::memory_order_acq_rel,
                                                      std::memory_order_relaxed))
                return unHolder == 0 && !bGone ? ELockResult::Locked : ELockResult::Abandoned;
            continue;
        }
        if (!nCheckAt)
            nCheckAt = CDeadline(k_holderCheck).Ticks();
        const bool bLastTry = deadline.HasPassed();
        if (bLastTry || CDeadline::AtTicks(*nCheckAt).HasPassed()) {
            MarkHolderGoneIfDead(memory, record, unWord);
            nCheckAt = CDeadline(k_holderCheck).Ticks();
            const uint32_t unNow = record.lockWord.load(std::memory_order_relaxed);
            if (unNow != unWord) {
                unWord = unNow;
                continue;
            }
            if (bLastTry)
                return ELockResult::TimedOut;
        }
        if (!(unWord & MutexRecord_t::k_unWaiters)) {
            const uint32_t unMarked = unWord | MutexRecord_t::k_unWaiters;
            if (!record.lockWord.compare_exchange_weak(unWord, unMarked, std::memory_order_relaxed))
                continue;
            unWord = unMarked;
        }
        FutexWait(record.lockWord, unWord,
                  CDeadline::AtTicks(std::min(deadline.Ticks(), *nCheckAt)));
        unWord = record.lockWord.load(std::memory_order_relaxed);
    }
}

} // namespace

CResult<CNamedMutex> CNamedMutex::OpenOrCreate(std::string_view sName) {
    return Wrap(CSharedMemory::OpenOrCreate(std::string(sName) + ".mutex", sizeof(MutexRecord_t),
                                            EAccess::ReadWrite, InitializeMutex));
}

CResult<CNamedMutex> CNamedMutex::Open(std::string_view sName) {
    return Wrap(CSharedMemory::Open(std::string(sName) + ".mutex"));
}

CResult<CNamedMutex> CNamedMutex::Import(const CFileDescriptor& file) {
    return Wrap(CSharedMemory::Import(file));
}

CResult<CNamedMutex> CNamedMutex::Wrap(CResult<CSharedMemory> memory) {
    if (!memory)
        return memory.Error();
    // Larger where another process has grown the file: the record is at its start all the same.
    if (memory->Size() < sizeof(MutexRecord_t))
        return CError(EINVAL);
    memory->SetRemake({
        .initialize = InitializeAbandonedMutex,
        .wake = WakeAll,
        .carryOver = [](void* pStandIn, void*) { WakeAll(pStandIn); },
    });
    return CNamedMutex(*std::move(memory));
}

CNamedMutex::CNamedMutex(CNamedMutex&& other) noexcept
    : m_memory(std::move(other.m_memory)), m_nDepth(other.m_nDepth.exchange(0)),
      m_ulOwnerThread(other.m_ulOwnerThread.load()) {}

CNamedMutex::~CNamedMutex() {
    while (m_nDepth > 0 && Unlock()) {
    }
}

bool CNamedMutex::AwaitMade(CDeadline deadline) {
    // A wake that came before the sleep began is missed for no longer than this.
    constexpr Duration k_slice = std::chrono::milliseconds(1);
    MutexRecord_t& record = RecordIn(m_memory.Data());
    while (record.unMark.load(std::memory_order_acquire) != MutexRecord_t::k_unMade) {
        // A cut is made good by the block's guard, which writes the mark last. A whole record
        // without its mark was written over, and the first holder to find it so makes it anew.
        if (!m_memory.IsDamaged() && m_memory.IsFileWhole() &&
            m_memory.RepairInPlace(RemakeWrittenOver))
            continue;
        if (deadline.IsNever() || deadline.HasPassed())
            return false;
        const int64_t nSliceEnd = CDeadline(k_slice).Ticks();
        const uint32_t unWord = record.lockWord.load(std::memory_order_relaxed);
        FutexWait(record.lockWord, unWord,
                  CDeadline::AtTicks(std::min(deadline.Ticks(), nSliceEnd)));
    }
    return true;
}

ELockResult CNamedMutex::Lock(CDeadline deadline) {
    MutexRecord_t& record = RecordIn(m_memory.Data());
    const uint32_t unSelf = GetCurrentThreadId();
    const CSharedMemory::FileId_t id = m_memory.FileId();
    for (;;) {
        if (!AwaitMade(deadline))
            return deadline.IsNever() ? ELockResult::Failed : ELockResult::TimedOut;

        if (CHeldLocks::Held_t* pHeld = t_heldLocks.Find(id)) {
            if (IsHeldBy(record.lockWord.load(std::memory_order_relaxed), unSelf)) {
                ++pHeld->nDepth;
                const bool bHeldHere =
                    m_nDepth.load(std::memory_order_relaxed) > 0 &&
                    m_ulOwnerThread.load(std::memory_order_relaxed) == pthread_self();
                m_nDepth.store(bHeldHere ? m_nDepth.load(std::memory_order_relaxed) + 1 : 1,
                               std::memory_order_relaxed);
                m_ulOwnerThread.store(pthread_self(), std::memory_order_relaxed);
                return ELockResult::Locked;
            }
            ForgetLostLock();
        }

        CHeldLocks::Held_t* pHeld = t_heldLocks.Add(id);
        if (!pHeld)
            return ELockResult::Failed;
        const std::optional<ELockResult> result = TakeLockWord(m_memory, record, unSelf, deadline);
        if (!result || !IsLocked(*result)) {
            t_heldLocks.Remove(id);
            if (!result)
                continue;
            return *result;
        }
        pHeld->nDepth = 1;
        m_nDepth.store(1, std::memory_order_relaxed);
        m_ulOwnerThread.store(pthread_self(), std::memory_order_relaxed);
        return *result;
    }
}

void CNamedMutex::ForgetLostLock() {
    t_heldLocks.Remove(m_memory.FileId());
    if (m_ulOwnerThread.load(std::memory_order_relaxed) == pthread_self()) {
        m_nDepth.store(0, std::memory_order_relaxed);
        m_ulOwnerThread.store(0, std::memory_order_relaxed);
    }
}

bool CNamedMutex::Unlock() {
    const int nDepth = m_nDepth.load(std::memory_order_relaxed);
    if (nDepth == 0 || m_ulOwnerThread.load(std::memory_order_relaxed) != pthread_self())
        return false;
    MutexRecord_t& record = RecordIn(m_memory.Data());
    CHeldLocks::Held_t* pHeld = t_heldLocks.Find(m_memory.FileId());
    const uint32_t unWord = record.lockWord.load(std::memory_order_relaxed);
    if (!pHeld || !IsHeldBy(unWord, GetCurrentThreadId()) ||
        record.unMark.load(std::memory_order_relaxed) != MutexRecord_t::k_unMade) {
        ForgetLostLock();
        return false;
    }

    m_nDepth.store(nDepth - 1, std::memory_order_relaxed);
    if (nDepth == 1)
        m_ulOwnerThread.store(0, std::memory_order_relaxed);
    if (--pHeld->nDepth > 0)
        return true;
    t_heldLocks.Remove(m_memory.FileId());
    if (record.lockWord.exchange(0, std::memory_order_release) & MutexRecord_t::k_unWaiters)
        FutexWake(record.lockWord, k_nWakeAll);
    return true;
}

} // namespace os
