#include "os/namedmutex.h"

#include <pthread.h>

namespace os {
namespace {

void InitializeMutex(void* pMemory) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(pMemory), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

int LockBefore(pthread_mutex_t* pMutex, CDeadline deadline) {
    if (deadline.IsNever())
        return pthread_mutex_lock(pMutex);
    if (const int nError = pthread_mutex_trylock(pMutex); nError != EBUSY)
        return nError;
    const timespec end = TicksToTimespec(deadline.Ticks());
    return pthread_mutex_clocklock(pMutex, CLOCK_MONOTONIC, &end);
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
    if (memory->Size() != sizeof(pthread_mutex_t))
        return CError(EINVAL);
    return CNamedMutex(*std::move(memory));
}

CNamedMutex::CNamedMutex(CNamedMutex&& other) noexcept
    : m_memory(std::move(other.m_memory)), m_nDepth(other.m_nDepth.exchange(0)),
      m_ulOwnerThread(other.m_ulOwnerThread.load()) {}

CNamedMutex::~CNamedMutex() {
    while (m_nDepth > 0 && Unlock()) {
    }
    // Another thread's list of robust mutexes still points into this mapping.
    if (m_nDepth > 0)
        m_memory.Leak();
}

ELockResult CNamedMutex::Lock(CDeadline deadline) {
    auto* pMutex = static_cast<pthread_mutex_t*>(m_memory.Data());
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
    return nError == 0 ? ELockResult::Locked : ELockResult::Abandoned;
}

bool CNamedMutex::Unlock() {
    const int nDepth = m_nDepth.load(std::memory_order_relaxed);
    if (nDepth == 0 || m_ulOwnerThread.load(std::memory_order_relaxed) != pthread_self())
        return false;
    m_nDepth.store(nDepth - 1, std::memory_order_relaxed);
    if (nDepth == 1)
        m_ulOwnerThread.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m_memory.Data())) == 0;
}

} // namespace os
