/*
 * Shares camera frames between a server and its clients by passing buffer numbers rather than
 * pixels. The pixels stay in shared frame buffers, while two rings in a shared header carry the
 * numbers out and back. Init opens the header and its mutex, and CreateFrameBuffers maps the
 * buffers. The ring functions take no lock themselves, so callers hold Lock around each use of the
 * header.
 */
#include "vrcommon/buffers/trackedcamerasharedstate.h"

#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <cstring>

namespace {

constexpr const char* k_pchStreamName = "VR_TrackedCameraStream";

const char* GetRoleName(ECameraStreamRole eRole) {
    return eRole == ECameraStreamRole::Server ? "Server" : "Client";
}

} // namespace

// Unsigned subtraction keeps the fill level right after a counter wraps: a write counter of 2 and
// a read counter of 4294967295 give 3 entries.
bool TrackedCameraFrameRing_IsFull(const TrackedCameraFrameRing_t& ring) {
    return ring.unWriteCounter - ring.unReadCounter >= ring.k_unCapacity;
}

bool TrackedCameraFrameRing_Push(TrackedCameraFrameRing_t& ring, int32_t nBuffer) {
    if (TrackedCameraFrameRing_IsFull(ring))
        return false;
    // The capacity divides 2^32, so slots stay in sequence across a wrap: counter 4294967295 uses
    // slot 255 and the next, 0, uses slot 0.
    ring.slots[ring.unWriteCounter++ % ring.k_unCapacity] = nBuffer;
    return true;
}

bool TrackedCameraFrameRing_Pop(TrackedCameraFrameRing_t& ring, int32_t* pnBuffer) {
    if (ring.unReadCounter == ring.unWriteCounter)
        return false;
    const int32_t nBuffer = ring.slots[ring.unReadCounter++ % ring.k_unCapacity];
    // The entry is consumed either way, so a null pointer discards the oldest number.
    if (pnBuffer)
        *pnBuffer = nBuffer;
    return true;
}

bool CTrackedCameraSharedState::Init(ECameraStreamRole eRole, int32_t nDeviceIndex) {
    auto pHeader = CreateNamespacedSharedMemory(
        k_pchStreamName, sizeof(TrackedCameraStreamHeader_t), IPC::ESharedMemAccess::ReadWrite);
    auto pMutex = pHeader ? CreateNamespacedMutex("VR_TrackedCameraMutex") : nullptr;
    // Covers both failures, since a null header also leaves the mutex null; pHeader then tells
    // which one to log.
    if (!pMutex) {
        LogWithLevel(LogLevel_Error, "Unable to create tracked camera shared %s for IPC %s\n",
                     pHeader ? "mutex" : "memory", GetRoleName(eRole));
        return false;
    }
    auto pPatientMutex = OpenCameraMutex(std::move(pMutex), "VR_TrackedCameraMutex", eRole,
                                         *pHeader, sizeof(TrackedCameraStreamHeader_t));
    if (!pPatientMutex)
        return false;
    // Members change only from here on, so a failed Init leaves the object as it was.
    m_pHeader = std::move(pHeader);
    m_pMutex = std::move(pPatientMutex);
    m_nDeviceIndex = nDeviceIndex;
    return true;
}

bool CTrackedCameraSharedState::CreateFrameBuffers(ECameraStreamRole eRole, int32_t nCount,
                                                   int32_t nSize) {
    // Nothing to create counts as success and keeps the buffers that are already open.
    if (nCount <= 0 || nSize <= 0)
        return true;
    m_frameBuffers.clear();
    m_nFrameBufferSize = nSize;
    for (int32_t n = 0; n < nCount; ++n) {
        // The number is padded with spaces to three places, and every process must build exactly
        // the same name to reach the same buffer.
        auto pBuffer = CreateNamespacedSharedMemory(FormatString("%s_%3d", k_pchStreamName, n),
                                                    nSize, IPC::ESharedMemAccess::ReadWrite);
        if (!pBuffer) {
            LogWithLevel(LogLevel_Error,
                         "Unable to create tracked camera shared memory buffer (%d/%d, %d bytes) "
                         "for IPC %s\n",
                         n + 1, nCount, nSize, GetRoleName(eRole));
            return false;
        }
        m_frameBuffers.push_back(std::move(pBuffer));
    }
    return true;
}

std::unique_ptr<CPatientMutex> OpenCameraMutex(std::unique_ptr<IPC::IMutex> pMutex,
                                               std::string sName, ECameraStreamRole eRole,
                                               const IPC::ISharedMem& block, size_t unSize) {
    auto pPatientMutex = std::make_unique<CPatientMutex>(std::move(pMutex), std::move(sName));
    if (eRole == ECameraStreamRole::Server) {
        // Held to the end of this branch, so no other holder of the mutex sees a half-cleared
        // block. Zeroed counters are equal, which makes a ring empty.
        const auto lock = pPatientMutex->Lock();
        if (!lock)
            return nullptr;
        std::memset(block.GetPointer(), 0, unSize);
    }
    return pPatientMutex;
}

std::unique_lock<IPC::IMutex> LockCameraMutex(CPatientMutex* pMutex) {
    return pMutex ? pMutex->Lock() : std::unique_lock<IPC::IMutex>{};
}

std::unique_lock<IPC::IMutex> CTrackedCameraSharedState::Lock(uint32_t unTimeoutMs) const {
    if (!m_pMutex || !m_pMutex->Get().Wait(unTimeoutMs))
        return {};
    // Wait has already taken the mutex, so the lock adopts it; locking again here would take it
    // twice for one release.
    return {m_pMutex->Get(), std::adopt_lock};
}

TrackedCameraStreamHeader_t* CTrackedCameraSharedState::GetHeader() const {
    return m_pHeader ? static_cast<TrackedCameraStreamHeader_t*>(m_pHeader->GetPointer()) : nullptr;
}

void* CTrackedCameraSharedState::GetFrameBuffer(int32_t nBuffer) const {
    return nBuffer >= 0 && nBuffer < GetFrameBufferCount() ? m_frameBuffers[nBuffer]->GetPointer()
                                                           : nullptr;
}
