#include "os/namedmutex.h"

#include "os/futex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/futex.h>
#include <pthread.h>
#include <span>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace os {
namespace {

/// pthread_mutex_clocklock, told to the thread sanitizer, whose runtime does not intercept it and
/// would otherwise see the unlock of a mutex it never saw locked, and nothing that it orders.
int ClockLock(pthread_mutex_t* pMutex, const timespec& end) {
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(pMutex, __tsan_mutex_try_lock);
    const int nError = pthread_mutex_clocklock(pMutex, CLOCK_MONOTONIC, &end);
    const bool bLocked = nError == 0 || nError == EOWNERDEAD;
    __tsan_mutex_post_lock(pMutex,
                           __tsan_mutex_try_lock | (bLocked ? 0 : __tsan_mutex_try_lock_failed), 0);
    return nError;
#else
    return pthread_mutex_clocklock(pMutex, CLOCK_MONOTONIC, &end);
#endif
}

void InitializeMutex(void* pMemory) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(pMemory), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

/// A mutex made anew after another process cut its block short. Whoever held it is no longer
/// known, nor whether what it guards was left half written: the next lock takes it as after the
/// owner's death, and reads as abandoned.
///
/// The block is live while it is made: a holder that waits for the mutex takes it as soon as its
/// kind reads right (AwaitKind), so the kind is written last, after the lock word that marks the
/// owner dead. Made in place, the kind came first, and a waiter could lock the mutex before it was
/// marked, and then lose its lock to the mark.
void InitializeAbandonedMutex(void* pMemory) {
    static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0);
    constexpr size_t k_unKindAt = offsetof(pthread_mutex_t, __data.__kind);
    constexpr size_t k_unAfterKind = k_unKindAt + sizeof(int);
    pthread_mutex_t made;
    InitializeMutex(&made);
    const auto* pchMade = reinterpret_cast<const char*>(&made);
    auto* pMutex = static_cast<pthread_mutex_t*>(pMemory);
    auto* pchBlock = reinterpret_cast<char*>(pMutex);
    // All but the lock word and the kind, which follow.
    std::memcpy(pchBlock + sizeof(int), pchMade + sizeof(int), k_unKindAt - sizeof(int));
    std::memcpy(pchBlock + k_unAfterKind, pchMade + k_unAfterKind, sizeof(made) - k_unAfterKind);
    std::atomic_ref(pMutex->__data.__lock).store(FUTEX_OWNER_DIED, std::memory_order_relaxed);
    std::atomic_ref(pMutex->__data.__kind).store(made.__data.__kind, std::memory_order_release);
    pthread_mutex_destroy(&made);
}

/// What pthread_mutex_init wrote of the mutex's kind, which a block cut short no longer holds.
/// Written last where the mutex is made anew, so what it reads follows it.
int KindOf(const pthread_mutex_t* pMutex) {
    return std::atomic_ref(const_cast<pthread_mutex_t*>(pMutex)->__data.__kind)
        .load(std::memory_order_acquire);
}

/// Where the calling thread took the mutex, false once the mutex was made anew since.
bool IsOwnedByCallingThread(pthread_mutex_t* pMutex) {
    const int nLock = std::atomic_ref(pMutex->__data.__lock).load(std::memory_order_relaxed);
    return (nLock & FUTEX_TID_MASK) == gettid();
}

/// Until the mutex is of its kind again, which a cut block lacks until it is made anew, in moments:
/// the remaking wakes whoever sleeps on the lock word. False when the deadline comes first, and at
/// once without a deadline, since the block may never be remade.
bool AwaitKind(pthread_mutex_t* pMutex, int nKind, CDeadline deadline) {
    // A wake that came before the sleep began is missed for no longer than this.
    constexpr Duration k_slice = std::chrono::milliseconds(1);
    const auto& word = *reinterpret_cast<const FutexWord*>(&pMutex->__data.__lock);
    while (KindOf(pMutex) != nKind) {
        if (deadline.IsNever() || deadline.HasPassed())
            return false;
        const int64_t nSliceEnd = CDeadline(k_slice).Ticks();
        FutexWait(word, word.load(std::memory_order_relaxed),
                  CDeadline::AtTicks(std::min(deadline.Ticks(), nSliceEnd)));
    }
    return true;
}

void WakeAll(void* pMemory) {
    // The lock word is the mutex's first.
    static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0);
    FutexWake(*static_cast<const FutexWord*>(pMemory), k_nWakeAll);
}

/// False once the thread has ended and been reaped, or is a zombie. A thread id of this run is
/// visible under /proc, also as one of another process's threads.
bool IsThreadAlive(pid_t nThread) {
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", nThread);
    std::FILE* pFile = std::fopen(path, "re");
    if (!pFile)
        return errno != ENOENT && errno != ESRCH;
    // The state follows the name in parentheses, which may hold blanks and parentheses itself.
    char line[512];
    const bool bRead = std::fgets(line, sizeof(line), pFile) != nullptr;
    std::fclose(pFile);
    const char* pchNameEnd = bRead ? std::strrchr(line, ')') : nullptr;
    if (!pchNameEnd || pchNameEnd[1] != ' ')
        return true;
    return pchNameEnd[2] != 'Z' && pchNameEnd[2] != 'X';
}

/// The kernel frees the robust locks of a thread that dies by walking its list of them, whose
/// links lie in the mutexes themselves. A link that lay in a block that another process cut short
/// ends the walk there, and the locks that the thread took before stay held by nobody. A holder
/// found gone is marked dead here, as the kernel would have, so that the next lock reads as
/// abandoned. A thread id is not reused while its thread lives, so a live holder is never taken.
void MarkHolderDeadIfGone(pthread_mutex_t* pMutex) {
    std::atomic_ref lock(pMutex->__data.__lock);
    int nWord = lock.load(std::memory_order_relaxed);
    const auto nHolder = static_cast<pid_t>(nWord & FUTEX_TID_MASK);
    if (nHolder == 0 || (nWord & FUTEX_OWNER_DIED) || IsThreadAlive(nHolder))
        return;
    if (lock.compare_exchange_strong(nWord, (nWord & FUTEX_WAITERS) | FUTEX_OWNER_DIED))
        FutexWake(*reinterpret_cast<const FutexWord*>(&pMutex->__data.__lock), k_nWakeAll);
}

// A thread's robust mutexes are a list that glibc links through the mutexes themselves, newest
// first, and that the kernel walks when the thread dies. An entry is the address of a mutex's
// next link, with the address of its predecessor's entry just before it; the list's head, in the
// thread's own memory, is an entry of the same form, whose predecessor is the oldest lock.
constexpr size_t k_unEntryOffset = offsetof(pthread_mutex_t, __data.__list.__next);
static_assert(__PTHREAD_MUTEX_HAVE_PREV, "the list is linked both ways");
static_assert(offsetof(pthread_mutex_t, __data.__list.__prev) + sizeof(void*) == k_unEntryOffset);

/// The robust mutexes that the calling thread holds through this copy of the layer, by address,
/// in the thread's own storage: a lock allocates nothing, and a thread_local with nothing to
/// destroy keeps no library loaded. A thread holds a few at once; one that held more than fit
/// would leave the others to the waiters' check that their holder lives.
class CHeldLocks {
public:
    std::span<pthread_mutex_t* const> Locks() const { return {m_locks.data(), m_unCount}; }
    bool Empty() const { return m_unCount == 0; }

    void Add(pthread_mutex_t* pMutex) {
        if (m_unCount < m_locks.size())
            m_locks[m_unCount++] = pMutex;
    }

    void Remove(pthread_mutex_t* pMutex) {
        const auto end = std::remove(m_locks.begin(), m_locks.begin() + m_unCount, pMutex);
        m_unCount = static_cast<size_t>(end - m_locks.begin());
    }

    void RemoveAt(size_t unAt) {
        std::copy(m_locks.begin() + unAt + 1, m_locks.begin() + m_unCount, m_locks.begin() + unAt);
        --m_unCount;
    }

private:
    std::array<pthread_mutex_t*, 32> m_locks{};
    size_t m_unCount = 0;
};
static_assert(std::is_trivially_destructible_v<CHeldLocks>);

constinit thread_local CHeldLocks t_heldLocks;
/// The thread's end is watched, so that it lets go of the cut ones first.
constinit thread_local bool t_bEndWatched = false;

void UnlinkLostLocks();

/// A thread that ends, before the kernel walks its list, lets go of the mutexes that were cut.
void LetGoOfHeldLocks(void* /*pMarker*/) {
    UnlinkLostLocks();
}

/// Runs LetGoOfHeldLocks as each thread that locked ends. A key's destructor, where a thread_local
/// one would keep the library that holds this copy loaded for as long as any thread that ever
/// locked lives: the client library would stay loaded after its unloading, and be torn down at
/// exit, after the libraries that it uses.
class CThreadEnds {
public:
    /// Marks the calling thread for the key, once.
    static void Watch() {
        static CThreadEnds s_ends;
        if (!t_bEndWatched && s_bKeyLive)
            t_bEndWatched = pthread_setspecific(s_ends.m_key, &t_bEndWatched) == 0;
    }

    /// As this copy is unloaded, or at exit: no thread may end in code that is gone. The calling
    /// thread lets go now.
    ~CThreadEnds() {
        if (!s_bKeyLive.exchange(false))
            return;
        LetGoOfHeldLocks(nullptr);
        pthread_key_delete(m_key);
    }

private:
    CThreadEnds() { s_bKeyLive = pthread_key_create(&m_key, LetGoOfHeldLocks) == 0; }

    static constinit inline std::atomic<bool> s_bKeyLive = false;
    pthread_key_t m_key{};
};

uintptr_t EntryOf(pthread_mutex_t* pMutex) {
    return reinterpret_cast<uintptr_t>(pMutex) + k_unEntryOffset;
}

std::atomic_ref<uintptr_t> NextOf(uintptr_t ulEntry) {
    return std::atomic_ref(*reinterpret_cast<uintptr_t*>(ulEntry));
}

std::atomic_ref<uintptr_t> PreviousOf(uintptr_t ulEntry) {
    return std::atomic_ref(*reinterpret_cast<uintptr_t*>(ulEntry - sizeof(uintptr_t)));
}

/// The low bit of a link marks a priority-inheriting mutex.
uintptr_t Unmarked(uintptr_t ulLink) {
    return ulLink & ~uintptr_t{1};
}

/// Takes a mutex whose block another process cut short out of the calling thread's robust list.
/// Its links went with the cut, or belong to whoever locked it since it was made anew: left in,
/// they would end the kernel's walk of the list there, and leave the locks that the thread took
/// before it held by nobody when the thread dies; glibc's next change of the list would write
/// into a mutex that another process may hold. Its neighbours still name it: the newer one, or the
/// head, as its next entry, and the older one, or the head, as its predecessor.
void UnlinkFromRobustList(pthread_mutex_t* pLost) {
    void* pHead = nullptr;
    size_t unLength = 0;
    if (syscall(SYS_get_robust_list, 0, &pHead, &unLength) != 0 || !pHead)
        return;
    const auto ulHead = reinterpret_cast<uintptr_t>(pHead);
    const uintptr_t ulLost = EntryOf(pLost);

    uintptr_t ulOlder =
        Unmarked(PreviousOf(ulHead).load(std::memory_order_relaxed)) == ulLost ? ulHead : 0;
    for (pthread_mutex_t* pHeld : t_heldLocks.Locks()) {
        const uintptr_t ulHeld = EntryOf(pHeld);
        if (pHeld != pLost &&
            Unmarked(PreviousOf(ulHeld).load(std::memory_order_relaxed)) == ulLost)
            ulOlder = ulHeld;
    }
    if (ulOlder == 0)
        return; // Named by a lock of another copy of the layer, or no longer linked.

    // The kernel gives up on a list longer than this as well.
    constexpr int k_nMostEntries = 2048;
    uintptr_t ulNewer = ulHead;
    for (int nEntry = 0; Unmarked(NextOf(ulNewer).load(std::memory_order_relaxed)) != ulLost;
         ++nEntry) {
        ulNewer = Unmarked(NextOf(ulNewer).load(std::memory_order_relaxed));
        if (ulNewer == ulHead || ulNewer == 0 || nEntry == k_nMostEntries)
            return;
    }
    // The kernel reads the list only once the thread is gone, so the order of these matters to
    // glibc's next change of it alone, which this thread makes.
    const uintptr_t ulMark = NextOf(ulNewer).load(std::memory_order_relaxed) & 1;
    NextOf(ulNewer).store(ulOlder | ulMark, std::memory_order_relaxed);
    PreviousOf(ulOlder).store(ulNewer, std::memory_order_relaxed);
}

/// Before the calling thread changes its robust list: the mutexes that it held and that were cut
/// short since leave the list.
void UnlinkLostLocks() {
    for (size_t unAt = t_heldLocks.Locks().size(); unAt-- > 0;) {
        pthread_mutex_t* pHeld = t_heldLocks.Locks()[unAt];
        if (IsOwnedByCallingThread(pHeld))
            continue;
        UnlinkFromRobustList(pHeld);
        t_heldLocks.RemoveAt(unAt);
    }
}

void ForgetHeldLock(pthread_mutex_t* pMutex) {
    t_heldLocks.Remove(pMutex);
}

int LockBefore(pthread_mutex_t* pMutex, CDeadline deadline) {
    // How often a waiter looks whether the holder still lives.
    constexpr Duration k_holderCheck = std::chrono::milliseconds(50);
    if (const int nError = pthread_mutex_trylock(pMutex); nError != EBUSY)
        return nError;
    for (;;) {
        const int64_t nSliceEnd = std::min(deadline.Ticks(), CDeadline(k_holderCheck).Ticks());
        const int nError = ClockLock(pMutex, TicksToTimespec(nSliceEnd));
        if (nError != ETIMEDOUT || deadline.HasPassed())
            return nError;
        MarkHolderDeadIfGone(pMutex);
    }
}

} // namespace

CResult<CNamedMutex> CNamedMutex::OpenOrCreate(std::string_view sName) {
    return Wrap(CSharedMemory::OpenOrCreate(std::string(sName) + ".mutex", sizeof(pthread_mutex_t),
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
    // Larger where another process has grown the file: the mutex is at its start all the same.
    if (memory->Size() < sizeof(pthread_mutex_t))
        return CError(EINVAL);
    memory->SetRemake({
        .initialize = InitializeAbandonedMutex,
        .wake = WakeAll,
        .carryOver = [](void* pStandIn, void*) { WakeAll(pStandIn); },
    });
    const int nKind = KindOf(static_cast<const pthread_mutex_t*>(memory->Data()));
    return CNamedMutex(*std::move(memory), nKind);
}

CNamedMutex::CNamedMutex(CNamedMutex&& other) noexcept
    : m_memory(std::move(other.m_memory)), m_nKind(other.m_nKind),
      m_nDepth(other.m_nDepth.exchange(0)), m_ulOwnerThread(other.m_ulOwnerThread.load()) {}

CNamedMutex::~CNamedMutex() {
    while (m_nDepth > 0 && Unlock()) {
    }
    // Another thread's list of robust mutexes still points into this mapping.
    if (m_nDepth > 0)
        m_memory.Leak();
}

ELockResult CNamedMutex::Lock(CDeadline deadline) {
    auto* pMutex = static_cast<pthread_mutex_t*>(m_memory.Data());
    // A mutex of another kind, which is what a cut block holds until it is made anew, would not
    // be shared, robust or recursive: a lock of it could wait for ever.
    if (!AwaitKind(pMutex, m_nKind, deadline))
        return deadline.IsNever() ? ELockResult::Failed : ELockResult::TimedOut;
    UnlinkLostLocks();
    if (m_nDepth.load(std::memory_order_relaxed) > 0 &&
        m_ulOwnerThread.load(std::memory_order_relaxed) == pthread_self() &&
        !IsOwnedByCallingThread(pMutex))
        ForgetLostLock(pMutex);
    const int nError = LockBefore(pMutex, deadline);
    if (nError != 0 && nError != EOWNERDEAD)
        return nError == ETIMEDOUT ? ELockResult::TimedOut : ELockResult::Failed;

    int nDepth = m_nDepth.load(std::memory_order_relaxed);
    if (nError == EOWNERDEAD) {
        pthread_mutex_consistent(pMutex);
        nDepth = 0;
    }
    m_nDepth.store(nDepth + 1, std::memory_order_relaxed);
    m_ulOwnerThread.store(pthread_self(), std::memory_order_relaxed);
    if (nDepth == 0) {
        CThreadEnds::Watch();
        t_heldLocks.Add(pMutex);
    }
    return nError == 0 ? ELockResult::Locked : ELockResult::Abandoned;
}

void CNamedMutex::ForgetLostLock([[maybe_unused]] void* pMutex) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer still counts the lock as this thread's, and would take the next one for
    // a lock of a mutex that the thread holds already.
    __tsan_mutex_pre_unlock(pMutex, __tsan_mutex_recursive_unlock);
    __tsan_mutex_post_unlock(pMutex, __tsan_mutex_recursive_unlock);
#endif
    ForgetHeldLock(static_cast<pthread_mutex_t*>(pMutex));
    m_nDepth.store(0, std::memory_order_relaxed);
    m_ulOwnerThread.store(0, std::memory_order_relaxed);
}

bool CNamedMutex::Unlock() {
    const int nDepth = m_nDepth.load(std::memory_order_relaxed);
    if (nDepth == 0 || m_ulOwnerThread.load(std::memory_order_relaxed) != pthread_self())
        return false;
    auto* pMutex = static_cast<pthread_mutex_t*>(m_memory.Data());
    UnlinkLostLocks();
    m_nDepth.store(nDepth - 1, std::memory_order_relaxed);
    if (nDepth == 1) {
        m_ulOwnerThread.store(0, std::memory_order_relaxed);
        ForgetHeldLock(pMutex);
    }
    return pthread_mutex_unlock(pMutex) == 0;
}

} // namespace os
