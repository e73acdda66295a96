#pragma once

#include "scenemixer/frameloop/framemanager.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/frameloop/timing/photontiming.h"

namespace vr {
class CSystemLayer;
class IVRDriverDirectInternal;
} // namespace vr

/// What the render thread and its helpers work with. All of it outlives them.
struct FrameLoop_t {
    CMixerContext& context;
    vr::CHmdDistort& output;
    const CFrameManager& frameManager;
    vr::CSystemLayer* pSystemLayer; ///< Null where it is another process's.

    CGraphicsDevice& Device() const { return *output.GetGraphicsDevice(); }
    CSharedBlockLock<CompositorSharedState_t> LockState() const {
        return context.compositorState.Lock();
    }

    /// For the render thread, once in each cycle.
    PhotonTiming_t RefreshTiming() const;

    bool IsWaitingForSceneGraph() const;

    /// What the headset shows while there are no poses to show anything with.
    const vr::HmdColor_t& GetUntrackedColor() const {
        return IsWaitingForSceneGraph() ? context.startColor : context.trackingLossColor;
    }
};

inline void SetFlags(uint8_t& unFlags, uint32_t unMask, bool bSet) {
    unFlags = static_cast<uint8_t>(bSet ? unFlags | unMask : unFlags & ~unMask);
}

/// Clears them, and tells whether any was set.
inline bool TakeFlags(uint8_t& unFlags, uint32_t unMask) {
    const bool bWasSet = unFlags & unMask;
    SetFlags(unFlags, unMask, false);
    return bWasSet;
}
