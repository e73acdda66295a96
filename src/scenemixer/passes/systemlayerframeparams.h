#pragma once

#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/passes/renderlists.h"

/// What the system layer wants drawn in one frame.
struct SystemLayerFrameParams {
    bool bMultisample = true;
    /// Somebody watches the overlay "system.HeadsetView".
    bool bMirrorOverlay = false;

    std::vector<OverlayRenderEntry> overlays; ///< In the order of drawing.
    GraphicsDeviceItemLists items;
};
