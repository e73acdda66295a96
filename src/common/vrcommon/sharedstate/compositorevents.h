#pragma once

#include "vrcore/ipc/sharedresourcenamespace.h"

#include <array>

/// A named event between the compositor and its clients. Whoever opens it first creates it, unset.
struct CompositorEvent_t {
    std::string_view sName;
    bool bManualReset = false;

    /// Null, with a log line, on failure.
    std::unique_ptr<IPC::IEvent> Open() const { return CreateNamespacedEvent(sName, bManualReset); }
};

// Set by the scene application.
inline constexpr CompositorEvent_t k_newFrameEvent{"VR_Compositor_NewFrame"};
inline constexpr CompositorEvent_t k_finishFrameEvent{"VR_Compositor_FinishFrame"};

/// Set by both sides, for a texture set that the compositor reads in place.
inline constexpr CompositorEvent_t k_newTextureSetStateEvent{"VR_Compositor_NewTextureSetState",
                                                             true};

// Set by the compositor.
inline constexpr CompositorEvent_t k_newPoseEvent{"VR_Compositor_NewPose"};
inline constexpr CompositorEvent_t k_handoffCompleteEvent{"VR_Compositor_HandoffComplete"};
inline constexpr CompositorEvent_t k_nextVsyncIntervalMTEvent{"VR_Compositor_NextVsyncIntervalMT"};
inline constexpr CompositorEvent_t k_nextVsyncIntervalRTEvent{"VR_Compositor_NextVsyncIntervalRT"};
inline constexpr CompositorEvent_t k_overlayVsyncEvent{"VR_Compositor_OverlayVSync"};
inline constexpr CompositorEvent_t k_mirrorOverlayUpdatedEvent{
    "VR_Compositor_MirrorOverlayUpdated"};

/// Any number of waiters on the one that unOverlayVsyncIndex names are released at the next vsync.
inline constexpr std::array<CompositorEvent_t, 2> k_indexedOverlayVsyncEvents{
    {{"VR_Compositor_OverlayVSync0", true}, {"VR_Compositor_OverlayVSync1", true}}};
