#pragma once

#include "tandril/driverdirect.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <array>

struct DriverDirectLayer_t {
    /// With the texture handles as clients know them. The server sets `flPoseSecondsFromNow`.
    vr::DriverDirectEye_t eyes[2];
    double rflEyeTimes[2];      ///< When each eye is shown, in seconds since the timer's start.
    uint32_t runNextIndices[2]; ///< The driver's answer: where each eye renders next.

    /// An empty layer ends the list.
    bool IsEmpty() const { return eyes[0].ulColorTexture == 0; }
};
static_assert(sizeof(DriverDirectLayer_t) == 328);

/// One frame on its way to a driver that presents the layers itself. The client writes a whole
/// frame at once; the server clears the layers and the sync texture when it takes them.
struct DriverDirectState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_DriverDirectState", "VR_DriverDirectMutex"};
    static constexpr uint32_t k_unLayerCount = 2;

    std::array<DriverDirectLayer_t, k_unLayerCount> layers;
    vr::SharedTextureHandle_t ulSyncTexture;
    uint32_t unFrameFlags;                ///< The driver gets them in the timing that it fills in.
    vr::DriverDirectFrameTiming_t timing; ///< Of the last frame; written by the server.

    /// Whether a frame has been written that the server has not yet taken.
    bool HasFrame() const { return !layers[0].IsEmpty() || ulSyncTexture != 0; }
};
static_assert(offsetof(DriverDirectState_t, ulSyncTexture) == 656);
static_assert(offsetof(DriverDirectState_t, timing) == 668);
static_assert(sizeof(DriverDirectState_t) == 688);

/// The block and its auto-reset events, as both sides open them.
struct DriverDirectChannel_t {
    bool Init() {
        pNewFrame = CreateNamespacedEvent("DriverDirect_NewFrame");
        pAcquired = CreateNamespacedEvent("DriverDirect_Acquired");
        pPresented = CreateNamespacedEvent("DriverDirect_Presented", false, true);
        return pNewFrame && pAcquired && pPresented && block.Init();
    }

    CSharedBlock<DriverDirectState_t> block;
    std::unique_ptr<IPC::IEvent> pNewFrame;  ///< The client has written a frame.
    std::unique_ptr<IPC::IEvent> pAcquired;  ///< The driver's Present has returned.
    std::unique_ptr<IPC::IEvent> pPresented; ///< The next frame may start. Set at first.
};
