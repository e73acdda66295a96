#include "vrcore/ipc/ipcsharedstate.h"

#include "vrcore/assert.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/namedobjects.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

namespace {

thread_local const CVRIPCSharedState* t_pHeldLeaf = nullptr;

IPC::ESharedMemAccess GetAccess(ESharedStateRole eRole) {
    return eRole == ESharedStateRole::Writer ? IPC::ESharedMemAccess::ReadWrite
                                             : IPC::ESharedMemAccess::ReadOnly;
}

} // namespace

bool CVRIPCSharedState::BInit(ESharedStateRole eRole, uint32_t unSize, std::string_view sName,
                              std::string_view sMutexName, bool bLeaf) {
    const std::string sBlockName(sName);
    if (!IsSharedResourceNamespaceAvailable()) {
        VR_ASSERT_FAILED("Unable to create shared state %s because namespace wasn't available\n",
                         sBlockName.c_str());
        return false;
    }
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
    Adopt(std::move(pMemory), std::move(pMutex), sName, bLeaf);
    return true;
}

bool CVRIPCSharedState::InitFromHandles(ESharedStateRole eRole, uint32_t unSize,
                                        std::string_view sName, CIPCPipe& source,
                                        const SharedStateHandles_t& handles, bool bLeaf) {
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
    Adopt(std::move(pMemory), std::move(pMutex), sName, bLeaf);
    return true;
}

std::optional<SharedStateHandles_t> CVRIPCSharedState::ExportHandles(CIPCPipe& target) const {
    if (!IsValid())
        return std::nullopt;
    auto memory = m_pMemory->Export();
    auto mutex = m_pMutex->Export();
    if (!memory || !mutex) {
        LogWithLevel(LogLevel_Error, "Unable to export shared state %s: %s\n", m_sName.c_str(),
                     (memory ? mutex : memory).Error().Text().c_str());
        return std::nullopt;
    }
    const SharedStateHandles_t handles{target.ExportHandle(*std::move(memory)),
                                       target.ExportHandle(*std::move(mutex))};
    return handles.ulMemory && handles.ulMutex ? std::optional(handles) : std::nullopt;
}

void CVRIPCSharedState::Adopt(std::unique_ptr<IPC::ISharedMem> pMemory,
                              std::unique_ptr<IPC::IMutex> pMutex, std::string_view sName,
                              bool bLeaf) {
    m_pMemory = std::move(pMemory);
    m_pMutex = std::move(pMutex);
    m_sName = sName;
    m_bLeaf = bLeaf;
}

void CVRIPCSharedState::Close() {
    m_pMemory.reset();
    m_pMutex.reset();
}

CVRIPCSharedStateLock::CVRIPCSharedStateLock(const CVRIPCSharedState& state)
    : m_state(state), m_pOuterLeaf(t_pHeldLeaf) {
    if (!state.IsValid())
        return;

    // A process may have several views of one block.
    VR_ASSERT_MSG(!m_pOuterLeaf || m_pOuterLeaf->m_sName == state.m_sName,
                  "Somebody locked a non-leaf shared memory %s while %s was already locked",
                  state.m_sName.c_str(), m_pOuterLeaf->m_sName.c_str());
    state.m_pMutex->lock();
    if (state.m_bLeaf)
        t_pHeldLeaf = &state;
}

CVRIPCSharedStateLock::~CVRIPCSharedStateLock() {
    if (t_pHeldLeaf == &m_state)
        t_pHeldLeaf = m_pOuterLeaf;
    if (m_state.IsValid())
        m_state.m_pMutex->unlock();
}
