/*
 * Pairs a named section with the mutex that guards it and gives scoped access to both. BInit and
 * InitFromHandles build the two objects in locals and store them through Adopt only when both
 * exist, so a failed start leaves the members as they were. A lock then takes the threads of this
 * process first and the cross-process mutex second, and works on a private copy when either take
 * fails. Stall state lives in a record found by the block's name, and a thread-local pointer
 * tracks the innermost leaf.
 */
#include "vrcore/ipc/ipcsharedstate.h"

#include "vrcore/assert.h"
#include "vrcore/ipc/blocktakes/blocktakes.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/namedobjects.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Null while this thread holds no leaf. Each lock saves the previous value in m_pOuterLeaf, so
// nested locks of one leaf restore it step by step.
thread_local const CVRIPCSharedState* t_pHeldLeaf = nullptr;

// A handler that meets two blocks a stopped process holds still answers while the client waits.
static_assert(2 * CVRIPCSharedState::k_unStallTimeoutMs < k_unClientRequestTimeoutMs);

/// A copy taken while another process holds the lock suits any block's records.
constexpr std::align_val_t k_copyAlignment{alignof(std::max_align_t) * 4};

} // namespace

namespace {

IPC::ESharedMemAccess GetAccess(ESharedStateRole eRole) {
    return eRole == ESharedStateRole::Writer ? IPC::ESharedMemAccess::ReadWrite
                                             : IPC::ESharedMemAccess::ReadOnly;
}

} // namespace

bool CVRIPCSharedState::BInit(ESharedStateRole eRole, uint32_t unSize, std::string_view sName,
                              std::string_view sMutexName, bool bLeaf) {
    const std::string sBlockName(sName);
    // The server may have gone before this process learnt its namespace: the caller's start fails.
    if (!IsSharedResourceNamespaceAvailable()) {
        LogWithLevel(LogLevel_Error,
                     "Unable to create shared state %s because namespace wasn't available\n",
                     sBlockName.c_str());
        return false;
    }
    // A live lock unlocks through this object's m_pMutex, so replacing the members under it would
    // release a different mutex from the one it took.
    VR_ASSERT_MSG(!IsValid(), "Attempt to init shared state %s twice", sBlockName.c_str());

    auto pMemory = CreateNamespacedSharedMemory(sName, unSize, GetAccess(eRole));
    if (!pMemory) {
        LogInfo("Unable to create shared memory %s for IPC client\n", sBlockName.c_str());
        return false;
    }
    auto pMutex = CreateNamespacedMutex(sMutexName);
    if (!pMutex) {
        LogInfo("Unable to create shared mutex %s for IPC client\n", sBlockName.c_str());
        return false;
    }
    Adopt(std::move(pMemory), std::move(pMutex), unSize, sName, bLeaf);
    return true;
}

bool CVRIPCSharedState::InitFromHandles(ESharedStateRole eRole, uint32_t unSize,
                                        std::string_view sName, CIPCPipe& source,
                                        const SharedStateHandles_t& handles, bool bLeaf) {
    // Both values are imported before either is checked, so a bad memory handle does not leave the
    // mutex's descriptor waiting in the pipe. An exported value works once, so a failed call
    // cannot be repeated with the same handles.
    const os::CFileDescriptor memoryHandle = source.ImportHandle(handles.ulMemory);
    const os::CFileDescriptor mutexHandle = source.ImportHandle(handles.ulMutex);
    if (!memoryHandle || !mutexHandle) {
        LogInfo("Invalid shared %s handle\n", memoryHandle ? "mutex" : "memory");
        return false;
    }
    auto pMemory = IPC::Win32SharedMemory::CreateFromHandle(memoryHandle, unSize, GetAccess(eRole));
    auto pMutex = IPC::Win32Mutex::CreateFromHandle(mutexHandle);
    if (!pMemory || !pMutex) {
        LogInfo("Unable to create shared %s for IPC client\n", pMemory ? "mutex" : "memory");
        return false;
    }
    Adopt(std::move(pMemory), std::move(pMutex), unSize, sName, bLeaf);
    return true;
}

std::optional<SharedStateHandles_t> CVRIPCSharedState::ExportHandles(CIPCPipe& target) const {
    if (!IsValid())
        return std::nullopt;
    // Both exports must succeed before the pipe is given either descriptor.
    auto memory = m_pMemory->Export();
    auto mutex = m_pMutex->Export();
    if (!memory || !mutex) {
        LogWithLevel(LogLevel_Error, "Unable to export shared state %s: %s\n", m_sName.c_str(),
                     (memory ? mutex : memory).Error().Text().c_str());
        return std::nullopt;
    }
    // Braces evaluate from left to right, so the memory descriptor goes to the pipe before the
    // mutex's.
    const SharedStateHandles_t handles{target.ExportHandle(*std::move(memory)),
                                       target.ExportHandle(*std::move(mutex))};
    return handles.ulMemory && handles.ulMutex ? std::optional(handles) : std::nullopt;
}

void CVRIPCSharedState::Adopt(std::unique_ptr<IPC::ISharedMem> pMemory,
                              std::unique_ptr<IPC::IMutex> pMutex, uint32_t unSize,
                              std::string_view sName, bool bLeaf) {
    m_pMemory = std::move(pMemory);
    m_pMutex = std::move(pMutex);
    m_unSize = unSize;
    // Looked up by name, so a view opened by name and one imported under the same name share one
    // stall state.
    m_pTakes = &IPC::FindSharedBlockTakes(sName);
    m_sName = sName;
    m_bLeaf = bLeaf;
}

// Must not run while a lock on this block is alive, since its destructor still uses m_pMutex.
void CVRIPCSharedState::Close() {
    m_pMemory.reset();
    m_pMutex.reset();
}

bool CVRIPCSharedState::TakeThreads() const {
    IPC::SharedBlockTakes_t& takes = *m_pTakes;
    if (IPC::TakeBlockThreads(takes, std::chrono::milliseconds(k_unHeldLongMs)))
        return true;
    if (!takes.bHeldLongLogged.exchange(true, std::memory_order_relaxed))
        LogWithLevel(LogLevel_Error,
                     "Shared state %s has been locked by a thread of this process for over %u ms; "
                     "copying it without that thread's lock\n",
                     m_sName.c_str(), k_unHeldLongMs);
    return false;
}

// Suppose another process keeps the mutex. The first take waits 250 ms, sets bStalled and logs;
// later ones try once and return false immediately. The take that finally succeeds clears the
// flag, so a new stall is waited for and logged afresh.
bool CVRIPCSharedState::TakeMutex() const {
    std::atomic<bool>& bStalled = m_pTakes->bStalled;
    if (m_pMutex->Wait(0) || (!bStalled.load(std::memory_order_relaxed) && WaitForMutex())) {
        bStalled.store(false, std::memory_order_relaxed);
        return true;
    }
    if (!bStalled.exchange(true, std::memory_order_relaxed))
        LogWithLevel(LogLevel_Error,
                     "Shared state %s has been locked by another process for over %u ms; "
                     "going on without it until it is free\n",
                     m_sName.c_str(), k_unStallTimeoutMs);
    return false;
}

bool CVRIPCSharedState::WaitForMutex() const {
    // Needs a name: a temporary would be destroyed before the wait begins.
    const IPC::CHolderWaits waits;
    return m_pMutex->Wait(k_unStallTimeoutMs);
}

// Storage from the aligned operator new[] must be freed by the aligned form with the same
// alignment, which the default deleter would not do.
void CVRIPCSharedStateLock::AlignedDelete_t::operator()(std::byte* pBytes) const {
    ::operator delete[](pBytes, k_copyAlignment);
}

CVRIPCSharedStateLock::CVRIPCSharedStateLock(const CVRIPCSharedState& state)
    : m_state(state), m_pOuterLeaf(t_pHeldLeaf) {
    if (!state.IsValid())
        return;

    // A process may have several views of one block.
    VR_ASSERT_MSG(!m_pOuterLeaf || m_pOuterLeaf->m_sName == state.m_sName,
                  "Somebody locked a non-leaf shared memory %s while %s was already locked",
                  state.m_sName.c_str(), m_pOuterLeaf->m_sName.c_str());
    m_bThreads = state.TakeThreads();
    // The mutex is not tried without the thread lock. If only the mutex is refused, m_bThreads
    // stays true and other threads stay out for this lock's whole life, not just during the copy.
    m_bHeld = m_bThreads && state.TakeMutex();
    if (!m_bHeld) {
        m_pCopy.reset(static_cast<std::byte*>(::operator new[](state.m_unSize, k_copyAlignment)));
        std::memcpy(m_pCopy.get(), state.GetPointer(), state.m_unSize);
    }
    // Recorded for a copy as well, so the nesting check behaves the same on a stalled block.
    if (state.m_bLeaf)
        t_pHeldLeaf = &state;
}

CVRIPCSharedStateLock::~CVRIPCSharedStateLock() {
    if (t_pHeldLeaf == &m_state)
        t_pHeldLeaf = m_pOuterLeaf;
    // Released before the threads are let go; otherwise the next thread could get in and find the
    // mutex still held by this one.
    if (m_bHeld)
        m_state.m_pMutex->unlock();
    if (m_bThreads)
        IPC::LetBlockThreadsGo(*m_state.m_pTakes);
}
