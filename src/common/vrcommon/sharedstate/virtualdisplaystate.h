#pragma once

#include "tandril/virtualdisplay.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

/// One finished frame on its way to the drivers' virtual displays.
struct VirtualDisplayState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_VirtualDisplayState", "VR_VirtualDisplayMutex",
                                              true};

    vr::VirtualDisplayPresent_t present; ///< Its back buffer is 0 while no frame waits.
};
static_assert(sizeof(VirtualDisplayState_t) == 32);

/// The block and its auto-reset events, as both sides open them. The client resets and sets the
/// events under the block's lock, so that the server never answers for a frame that it has not
/// seen.
struct VirtualDisplayChannel_t {
    bool Init() {
        pNewFrame = CreateNamespacedEvent("VirtualDisplay_NewFrame");
        pAllQueued = CreateNamespacedEvent("VirtualDisplay_AllQueued");
        pPresented = CreateNamespacedEvent("VirtualDisplay_Presented", false, true);
        return pNewFrame && pAllQueued && pPresented && block.Init();
    }

    CSharedBlock<VirtualDisplayState_t> block;
    std::unique_ptr<IPC::IEvent> pNewFrame;  ///< The client has written a frame.
    std::unique_ptr<IPC::IEvent> pAllQueued; ///< Every display has accepted it.
    std::unique_ptr<IPC::IEvent> pPresented; ///< Every display is done with it. Set at first.
};
