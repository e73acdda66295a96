#pragma once

#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/timer.h"

// The caller holds the block's lock.

/// How long a toast takes to grow, and to shrink.
inline constexpr int64_t k_nToastTransitionTicks = GetTicksPerSecond() / 4;

/// In the standing space.
struct ToastPlacements_t {
    vr::HmdMatrix34_t start;
    vr::HmdMatrix34_t end;
};

/// The current notification's own overlay, or else the system's toast.
vr::VROverlayHandle_t GetCurrentNotificationOverlay(const SystemLayerSharedState_t& state);

/// Sets that overlay moving between the placements, or without any, back the way it came.
void StartNotificationTransition(SystemLayerSharedState_t& state,
                                 const std::optional<ToastPlacements_t>& placements);
