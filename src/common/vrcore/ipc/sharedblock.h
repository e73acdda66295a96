#pragma once

#include "vrcore/ipc/ipcsharedstate.h"
#include "vrcore/ipc/sharedflag.h"

#include <type_traits>

/// Where a block is found. A block's struct has one of these as `static constexpr k_info`.
struct SharedBlockInfo_t {
    std::string_view sName;
    std::string_view sMutexName;
    bool bLeaf = false; ///< No other block may be locked while this one is.
};

/// A scoped lock that is also the pointer to the locked block.
template <class Block>
class [[nodiscard]] CSharedBlockLock {
public:
    explicit CSharedBlockLock(const CVRIPCSharedState& state) : m_lock(state) {}

    Block* Get() const { return static_cast<Block*>(m_lock.GetPointer()); }
    Block* operator->() const { return Get(); }
    Block& operator*() const { return *Get(); }

    /// False when the block is not open.
    explicit operator bool() const { return Get() != nullptr; }

    /// False on a block that is not open, or that points at a private copy of a stalled block.
    bool IsHeld() const { return m_lock.IsHeld(); }

private:
    CVRIPCSharedStateLock m_lock;
};

/// A shared block as the struct that it is, mapped read-only. Code that only reads takes this
/// type, and so works with a CSharedBlock too.
template <class Block>
class CReadOnlySharedBlock : public CVRIPCSharedState {
public:
    bool Init(const SharedBlockInfo_t& info = Block::k_info) {
        return Open(ESharedStateRole::Reader, info);
    }

    /// Opens the block that the process at the other end of the pipe has exported.
    bool InitFromHandles(CIPCPipe& source, const SharedStateHandles_t& handles) {
        return CVRIPCSharedState::InitFromHandles(ESharedStateRole::Reader, sizeof(Block),
                                                  Block::k_info.sName, source, handles,
                                                  Block::k_info.bLeaf);
    }

    CSharedBlockLock<const Block> Lock() const { return CSharedBlockLock<const Block>(*this); }

    /// For single words that need not agree with any other. Null while the block is not open.
    const Block* GetUnlocked() const { return static_cast<const Block*>(GetPointer()); }

protected:
    bool Open(ESharedStateRole eRole, const SharedBlockInfo_t& info) {
        static_assert(std::is_standard_layout_v<Block> && std::is_trivially_destructible_v<Block>);
        return BInit(eRole, sizeof(Block), info.sName, info.sMutexName, info.bLeaf);
    }
};

/// A shared block that this process also writes. No constructor of Block runs: a new block is zero.
///
///     CSharedBlock<TrackingState_t> tracking;
///     if (tracking.Init())
///         tracking.Lock()->SetZeroResetRequested(true, true);
template <class Block>
class CSharedBlock : public CReadOnlySharedBlock<Block> {
public:
    bool Init(const SharedBlockInfo_t& info = Block::k_info) {
        return this->Open(ESharedStateRole::Writer, info);
    }

    bool InitFromHandles(CIPCPipe&, const SharedStateHandles_t&) = delete;

    CSharedBlockLock<Block> Lock() const { return CSharedBlockLock<Block>(*this); }
    Block* GetUnlocked() const { return static_cast<Block*>(this->GetPointer()); }
};
