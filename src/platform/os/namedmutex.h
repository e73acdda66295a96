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
///
/// Its record in shared memory is one lock word, a mark and the holder's stamp (its thread id and
/// start time), which any process of the user can write over: nothing else lives there, and
/// nothing in it is trusted beyond what a lock needs. The depth of each thread's locks stays in
/// the thread. A waiter that finds the holding thread gone, its id taken by a later thread, or
/// the record written over, takes the mutex as abandoned.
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
    /// first lock after that reads as abandoned, as does the first after another process wrote
    /// over the record, or after the holder's thread ended.
    ELockResult Lock(CDeadline deadline = k_forever);

    /// False when the calling thread is not the owner, also once its lock went with a cut or with
    /// a write over the record.
    bool Unlock();

    bool WasCreated() const { return m_memory.WasCreated(); }
    CResult<CFileDescriptor> Export() const { return m_memory.Export(); }

private:
    explicit CNamedMutex(CSharedMemory memory) : m_memory(std::move(memory)) {}
    static CResult<CNamedMutex> Wrap(CResult<CSharedMemory> memory);
    /// Until the record is made, within the deadline; makes it anew where another process wrote
    /// over it. False while it is cut short and the deadline passes, and at once without one.
    bool AwaitMade(CDeadline deadline);
    /// Forgets the calling thread's lock, which went with a cut or with a write over the record.
    void ForgetLostLock();

    CSharedMemory m_memory;
    std::atomic<int> m_nDepth = 0; ///< Locks taken through this object. Written by the owner only.
    std::atomic<unsigned long> m_ulOwnerThread = 0;
};

} // namespace os
