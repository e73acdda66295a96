#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CIPCPipe;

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
class CVRIPCSharedState {
public:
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

private:
    friend class CVRIPCSharedStateLock;

    void Adopt(std::unique_ptr<IPC::ISharedMem> pMemory, std::unique_ptr<IPC::IMutex> pMutex,
               std::string_view sName, bool bLeaf);

    std::unique_ptr<IPC::ISharedMem> m_pMemory;
    std::unique_ptr<IPC::IMutex> m_pMutex;
    std::string m_sName;
    bool m_bLeaf = false;
};

/// Holds a block's mutex, which is recursive. On a block that is not open it holds nothing, and
/// its pointer is null.
class [[nodiscard]] CVRIPCSharedStateLock {
public:
    explicit CVRIPCSharedStateLock(const CVRIPCSharedState& state);
    ~CVRIPCSharedStateLock();

    CVRIPCSharedStateLock(const CVRIPCSharedStateLock&) = delete;
    CVRIPCSharedStateLock& operator=(const CVRIPCSharedStateLock&) = delete;

    void* GetPointer() const { return m_state.GetPointer(); }

private:
    const CVRIPCSharedState& m_state;
    const CVRIPCSharedState* m_pOuterLeaf;
};
