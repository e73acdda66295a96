/*
 * Opens the shared memory block and the named mutex of the tracked camera service for the server
 * or client side, and gives access to the block once both are ready. Init has to succeed before
 * GetBlock returns anything but null.
 */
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
    auto pMutex = CreateNamespacedMutex("VR_TrackedCameraExternalServiceMutex");
    if (!pMutex) {
        LogWithLevel(LogLevel_Error,
                     "Unable to create tracked camera service shared mutex for IPC %s\n", pchSide);
        return false;
    }
    auto pPatientMutex =
        OpenCameraMutex(std::move(pMutex), "VR_TrackedCameraExternalServiceMutex", eRole, *pBlock,
                        sizeof(TrackedCameraExternalServiceBlock_t));
    if (!pPatientMutex)
        return false;
    // Members are set only after every step has succeeded, so a failed first Init leaves nothing
    // half open.
    m_pBlock = std::move(pBlock);
    m_pMutex = std::move(pPatientMutex);
    m_nOwner = nOwner;
    return true;
}

// Openness is judged by the owner alone, so Init needs an nOwner other than k_nClosed.
TrackedCameraExternalServiceBlock_t* CTrackedCameraExternalServiceState::GetBlock() const {
    return m_nOwner != k_nClosed
               ? static_cast<TrackedCameraExternalServiceBlock_t*>(m_pBlock->GetPointer())
               : nullptr;
}
