#pragma once

/// What the system layer wants drawn in one frame.
struct SystemLayerFrameParams {
    bool bMultisample = true;
    /// Somebody watches the overlay "system.HeadsetView".
    bool bMirrorOverlay = false;
};
