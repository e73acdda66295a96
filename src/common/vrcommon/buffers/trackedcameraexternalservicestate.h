#pragma once

#include "tandril/internal/trackedcamerainternal.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"

#include <array>
#include <cstddef>
#include <memory>

/// The compositor's latest camera frames, as textures that its stream users open. The compositor
/// fills slot (completed count mod 4) and then raises the completed count.
struct TrackedCameraExternalServiceBlock_t {
    static constexpr uint32_t k_unSlotCount = 4;
    static constexpr uint32_t k_unUserCount = 4;

    std::array<uint64_t, k_unSlotCount> rulDecodedTextures;     ///< Shared texture handles.
    std::array<uint64_t, k_unSlotCount> rulUndistortedTextures; ///< Shared texture handles.
    std::array<vr::CameraFrameRecord_t, k_unSlotCount> frames;
    uint32_t unCompletedFrameCount; ///< 0 until the first frame's GPU work has finished.
    uint32_t unSubmittedFrameCount;
    std::array<uint64_t, k_unUserCount> rulUserIds; ///< 0 is a free entry.
};
static_assert(sizeof(TrackedCameraExternalServiceBlock_t) == 936);
static_assert(offsetof(TrackedCameraExternalServiceBlock_t, frames) == 64);
static_assert(offsetof(TrackedCameraExternalServiceBlock_t, unCompletedFrameCount) == 896);
static_assert(offsetof(TrackedCameraExternalServiceBlock_t, rulUserIds) == 904);

/// The channel through which the compositor hands its camera frames to the processes that stream
/// them. The compositor opens it as the server, which empties it; the others as clients.
class CTrackedCameraExternalServiceState {
public:
    static constexpr int32_t k_nClosed = -1;

    bool Init(ECameraStreamRole eRole, int32_t nOwner);
    void Shutdown() { *this = {}; }

    bool IsOpen() const { return m_nOwner != k_nClosed; }
    /// k_nClosed while closed.
    int32_t GetOwner() const { return m_nOwner; }

    /// Guards the block. Empty while closed, or while another process keeps the mutex.
    std::unique_lock<IPC::IMutex> Lock() const { return LockCameraMutex(m_pMutex.get()); }

    /// Null while closed. Read and write it only under Lock.
    TrackedCameraExternalServiceBlock_t* GetBlock() const;

private:
    int32_t m_nOwner = k_nClosed;
    std::unique_ptr<IPC::ISharedMem> m_pBlock;
    std::unique_ptr<CPatientMutex> m_pMutex;
};
