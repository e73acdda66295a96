#pragma once

#include "scenemixer/passes/renderframestate.h"

/// A frame's fades and background as two premultiplied, linear colours.
struct Covers_t {
    vr::HmdColor_t scene{}; ///< Between the scene and the system layer.
    vr::HmdColor_t view{};  ///< Over both.

    bool IsClear() const;
    /// Both as one.
    vr::HmdColor_t Flatten() const;
};

/// Without a scene, the first cover is opaque.
Covers_t ComputeCovers(const RenderFrameState& frame, bool bHasScene);

vr::HmdColor_t Premultiply(const vr::HmdColor_t& color);

/// Channel by channel.
vr::HmdColor_t Modulate(const vr::HmdColor_t& a, const vr::HmdColor_t& b);
