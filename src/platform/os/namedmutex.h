#pragma once

#include "os/clock.h"
#include "os/sharedmemory.h"

#include <atomic>

namespace os {

enum class ELockResult {
    Locked,
    Abandoned, ///< Locked, and the previous owner ended without unlocking.
    TimedOut,
    Failed,
};

constexpr bool IsLocked(ELockResult eResult) {
    return eResult == ELockResult::Locked || eResult == ELockResult::Abandoned;
}

/// A recursive mutex, owned by a thread, that processes share by name and that outlives its owner.
class CNamedMutex {
public:
    static CResult<CNamedMutex> OpenOrCreate(std::string_view sName);
    /// Fails with "not found" when no process holds the name, and creates nothing.
    static CResult<CNamedMutex> Open(std::string_view sName);
    static CResult<CNamedMutex> Import(const CFileDescriptor& file);

    CNamedMutex(CNamedMutex&& other) noexcept;

    /// Unlocks what the calling thread still holds through this object.
    ~CNamedMutex();

    /// While another process has cut the mutex short, waits within the deadline until it is made
    /// anew, and times out when the deadline comes first; without a deadline it fails at once. The
    /// first lock after that reads as abandoned.
    ELockResult Lock(CDeadline deadline = k_forever);

    /// False when the calling thread is not the owner, also once its lock went with a cut.
    bool Unlock();

    bool WasCreated() const { return m_memory.WasCreated(); }
    CResult<CFileDescriptor> Export() const { return m_memory.Export(); }

private:
    CNamedMutex(CSharedMemory memory, int nKind) : m_memory(std::move(memory)), m_nKind(nKind) {}
    static CResult<CNamedMutex> Wrap(CResult<CSharedMemory> memory);
    /// The calling thread's locks went with a cut of the block: see InitializeAbandonedMutex.
    void ForgetLostLock(void* pMutex);

    CSharedMemory m_memory;
    int m_nKind;                   ///< As the mutex was made; see Lock.
    std::atomic<int> m_nDepth = 0; ///< Locks taken through this object. Written by the owner only.
    std::atomic<unsigned long> m_ulOwnerThread = 0;
};

} // namespace os
