#pragma once

#include "tandril/internal/trackedcamerainternal.h"
#include "vrcommon/sharedstate/sharedpose.h"
#include "vrcore/ipc/patientmutex.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// Frame buffer numbers on their way from one side to the other. The counters only grow.
struct TrackedCameraFrameRing_t {
    static constexpr uint32_t k_unCapacity = 256;

    std::array<int32_t, k_unCapacity> slots;
    uint32_t unReserved;
    uint32_t unWriteCounter;
    uint32_t unReadCounter;
};
static_assert(sizeof(TrackedCameraFrameRing_t) == 1036);

bool TrackedCameraFrameRing_IsFull(const TrackedCameraFrameRing_t& ring);

/// False when the ring is full.
bool TrackedCameraFrameRing_Push(TrackedCameraFrameRing_t& ring, int32_t nBuffer);

/// False when the ring is empty. pnBuffer may be null.
bool TrackedCameraFrameRing_Pop(TrackedCameraFrameRing_t& ring, int32_t* pnBuffer);

/// A copy of a frame's record from a camera block or frame buffer, which clients map writable,
/// whose pose holds sound flags.
inline vr::CameraFrameRecord_t ReadShared(const vr::CameraFrameRecord_t& shared) {
    vr::CameraFrameRecord_t copy = CopySharedRecord(shared);
    copy.pose = ReadShared(copy.pose);
    return copy;
}

/// A frame buffer belongs to whoever last took its number from a ring.
struct TrackedCameraStreamHeader_t {
    TrackedCameraFrameRing_t readyFrames;    ///< From the server to the readers.
    TrackedCameraFrameRing_t returnedFrames; ///< And back.
    vr::CameraFrameRecord_t lastReadFrame;
};
static_assert(sizeof(TrackedCameraStreamHeader_t) == 2280);

enum class ECameraStreamRole { Server = 1, Client = 2 };

/// One of the camera's cross-process mutexes, for its block. The server first empties the block
/// under it: null when that fails because a stopped client keeps it, so that the server's start
/// fails rather than hangs.
std::unique_ptr<CPatientMutex> OpenCameraMutex(std::unique_ptr<IPC::IMutex> pMutex,
                                               std::string sName, ECameraStreamRole eRole,
                                               const IPC::ISharedMem& block, size_t unSize);

/// Holds one of the camera's cross-process mutexes, which any client may take and then keep for as
/// long as it is stopped. Empty for a null mutex, or when another process keeps it: see
/// CPatientMutex.
std::unique_lock<IPC::IMutex> LockCameraMutex(CPatientMutex* pMutex);

/// Camera frames that the server shares with its clients without copying.
class CTrackedCameraSharedState {
public:
    static constexpr int32_t k_nClosed = -1;

    /// Opens or creates the header. The server also empties it.
    bool Init(ECameraStreamRole eRole, int32_t nDeviceIndex);

    /// Opens or creates the buffers, in place of earlier ones. After a failure, the buffers before
    /// the failed one are open.
    bool CreateFrameBuffers(ECameraStreamRole eRole, int32_t nCount, int32_t nSize);

    void Close() { *this = {}; }

    /// Guards the header. Empty when the stream is closed or another process keeps the mutex.
    std::unique_lock<IPC::IMutex> Lock() const { return LockCameraMutex(m_pMutex.get()); }
    /// The same for a wait of the caller's own length.
    std::unique_lock<IPC::IMutex> Lock(uint32_t unTimeoutMs) const;

    /// Null while closed.
    TrackedCameraStreamHeader_t* GetHeader() const;

    /// k_nClosed while closed.
    int32_t GetDeviceIndex() const { return m_nDeviceIndex; }

    /// Null for a number that is out of range, as one from a ring may be.
    void* GetFrameBuffer(int32_t nBuffer) const;
    int32_t GetFrameBufferCount() const { return static_cast<int32_t>(m_frameBuffers.size()); }
    int32_t GetFrameBufferSize() const { return m_nFrameBufferSize; }

private:
    int32_t m_nDeviceIndex = k_nClosed;
    std::unique_ptr<IPC::ISharedMem> m_pHeader;
    std::unique_ptr<CPatientMutex> m_pMutex;
    std::vector<std::unique_ptr<IPC::ISharedMem>> m_frameBuffers;
    int32_t m_nFrameBufferSize = 0;
};
