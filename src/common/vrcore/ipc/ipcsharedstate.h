#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CIPCPipe;

namespace IPC {
struct SharedBlockTakes_t;
}

enum class ESharedStateRole {
    Reader, ///< Maps the block read-only.
    Writer,
};

/// A block's section and mutex as exported handle values: see CIPCPipe::ExportHandle.
struct SharedStateHandles_t {
    uint64_t ulMemory = 0;
    uint64_t ulMutex = 0;
};

/// A named section and the named mutex that guards it. Most code uses it through CSharedBlock.
///
/// Locks of different blocks nest in any order, except that a leaf block's is the innermost.
///
/// Any client may take a block's mutex, and one that stops or spins while it holds it must not
/// stop everybody else. So a take waits for another process at most k_unStallTimeoutMs, well
/// within a client's wait for an answer, so that a request whose handler meets such a block is
/// still answered; one that times out marks the block stalled, logs once in this process and goes
/// on without the lock. While it is stalled, takes only try the mutex, and the first one that gets
/// it ends the stall.
///
/// The threads of this process take a lock of their own first, which no other process can reach:
/// two of them never hold the block together, and a copy taken without the mutex never overlaps
/// the hold of another, even where another process wrote over the mutex's record. That lock is
/// given up only after k_unHeldLongMs of one hold, not counting the holder's own waits for a
/// mutex, this block's or another's: a copy taken then may tear beside the holder's writes.
class CVRIPCSharedState {
public:
    static constexpr uint32_t k_unStallTimeoutMs = 250;
    /// The holds of this process's threads are short, but a machine loaded far past its processors
    /// stretches some to over a second; only a thread that is stuck holds a block for longer.
    static constexpr uint32_t k_unHeldLongMs = 2000;

    /// Opens or creates the section and the mutex in the shared resource namespace.
    bool BInit(ESharedStateRole eRole, uint32_t unSize, std::string_view sName,
               std::string_view sMutexName, bool bLeaf);

    /// Opens a block that the process at the other end of the pipe has exported.
    bool InitFromHandles(ESharedStateRole eRole, uint32_t unSize, std::string_view sName,
                         CIPCPipe& source, const SharedStateHandles_t& handles, bool bLeaf);

    /// Hands the block to the other end of the pipe, along with the next message sent on it.
    std::optional<SharedStateHandles_t> ExportHandles(CIPCPipe& target) const;

    void Close();
    bool IsValid() const { return m_pMemory && m_pMutex; }

    /// The block without its lock; null while it is not open.
    void* GetPointer() const { return m_pMemory ? m_pMemory->GetPointer() : nullptr; }

    /// Moves each time another process cut the block short or grew it, once it is whole again:
    /// whoever publishes in the block then writes that again. See IPC::ISharedMem.
    unsigned GetChangeCount() const { return m_pMemory ? m_pMemory->GetChangeCount() : 0; }

private:
    friend class CVRIPCSharedStateLock;

    void Adopt(std::unique_ptr<IPC::ISharedMem> pMemory, std::unique_ptr<IPC::IMutex> pMutex,
               uint32_t unSize, std::string_view sName, bool bLeaf);

    /// True when no other thread of this process holds the block, or copies it, any more; false
    /// once one has held it for k_unHeldLongMs, which no hold should.
    bool TakeThreads() const;
    /// With the threads of this process kept out: true when the mutex is now held by the calling
    /// thread; false once it has waited in vain, or at once while the block is stalled.
    bool TakeMutex() const;
    /// Its time counts for nothing against the waits of other threads of this process for the
    /// blocks that the calling thread holds.
    bool WaitForMutex() const;

    std::unique_ptr<IPC::ISharedMem> m_pMemory;
    std::unique_ptr<IPC::IMutex> m_pMutex;
    uint32_t m_unSize = 0;
    std::string m_sName;
    bool m_bLeaf = false;
    /// How this process takes the block, shared by its views of it, which stall together.
    IPC::SharedBlockTakes_t* m_pTakes = nullptr;
};

/// Holds a block's mutex, which is recursive. On a block that is not open it holds nothing, and
/// its pointer is null.
///
/// On a stalled block it holds nothing either, and points at a private copy of the block taken
/// as it stood: the work done under it reads a recent picture, and what it writes is dropped.
/// IsHeld tells the two apart.
class [[nodiscard]] CVRIPCSharedStateLock {
public:
    explicit CVRIPCSharedStateLock(const CVRIPCSharedState& state);
    ~CVRIPCSharedStateLock();

    CVRIPCSharedStateLock(const CVRIPCSharedStateLock&) = delete;
    CVRIPCSharedStateLock& operator=(const CVRIPCSharedStateLock&) = delete;

    void* GetPointer() const { return m_pCopy ? m_pCopy.get() : m_state.GetPointer(); }

    /// False on a block that is not open, or whose mutex another process keeps.
    bool IsHeld() const { return m_bHeld; }

private:
    struct AlignedDelete_t {
        void operator()(std::byte* pBytes) const;
    };

    const CVRIPCSharedState& m_state;
    const CVRIPCSharedState* m_pOuterLeaf;
    bool m_bThreads = false; ///< Other threads of this process are kept out.
    bool m_bHeld = false;
    std::unique_ptr<std::byte[], AlignedDelete_t> m_pCopy;
};
