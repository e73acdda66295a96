#include "vrcommon/buffers/trackedcameraexternalservicestate.h"

#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"

bool CTrackedCameraExternalServiceState::Init(ECameraStreamRole eRole, int32_t nOwner) {
    const char* pchSide = eRole == ECameraStreamRole::Server ? "Server" : "Client";
    auto pBlock = CreateNamespacedSharedMemory("VR_TrackedCameraExternalService",
                                               sizeof(TrackedCameraExternalServiceBlock_t),
                                               IPC::ESharedMemAccess::ReadWrite);
    if (!pBlock) {
        LogWithLevel(LogLevel_Error,
                     "Unable to create tracked camera service shared memory for IPC %s\n", pchSide);
        return false;
    }
    m_pBlock = std::move(pBlock);
    m_pMutex = CreateNamespacedMutex("VR_TrackedCameraExternalServiceMutex");
    if (!m_pMutex) {
        LogWithLevel(LogLevel_Error,
                     "Unable to create tracked camera service shared mutex for IPC %s\n", pchSide);
        return false;
    }
    m_nOwner = nOwner;
    if (eRole == ECameraStreamRole::Server) {
        const auto lock = Lock();
        *GetBlock() = {};
    }
    return true;
}

TrackedCameraExternalServiceBlock_t* CTrackedCameraExternalServiceState::GetBlock() const {
    return m_nOwner != k_nClosed
               ? static_cast<TrackedCameraExternalServiceBlock_t*>(m_pBlock->GetPointer())
               : nullptr;
}
