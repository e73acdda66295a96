#pragma once

#include "support/sceneapp/program/painter.h"

/// What the application draws.
struct Scene_t {
    enum class EPattern { Plain, Number, Grid, Panned };

    EPattern ePattern = EPattern::Number;
    std::array<support::Rgba_t, 2> colors{support::k_red, support::k_green};
    CanvasSize_t size;
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
    uint32_t unLoad = 0;
    /// Pixels that the pattern "panned" moves each frame, right and down.
    double flPanX = 0, flPanY = 0;

    /// In the order of painting.
    std::vector<Patch_t> GetPatches(vr::EVREye eEye, uint32_t unFrame) const;
};
