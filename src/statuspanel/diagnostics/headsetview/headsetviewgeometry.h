#pragma once

#include "statuspanel/window/vrstate.h"

#include <cstdint>
#include <optional>

// Where the headset view draws the compositor's mirror, and what mirror it asks for.

/// In the widget's pixels, from its top left.
struct HeadsetViewRect_t {
    int32_t nX = 0;
    int32_t nY = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;

    bool operator==(const HeadsetViewRect_t&) const = default;
};

/// The largest rectangle of the picture's aspect, centred in the widget; the whole widget while
/// either size is empty.
HeadsetViewRect_t ComputeLetterbox(int32_t nViewWidth, int32_t nViewHeight, uint32_t unPictureWidth,
                                   uint32_t unPictureHeight);

struct MirrorSize_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    bool operator==(const MirrorSize_t&) const = default;
};

/// The mirror size to ask the compositor for: twice the widget up to 1920 × 1080, else the widget
/// up to 3840 × 2160, cut to the target aspect. A cropped view takes the widget's own aspect, but
/// no narrower than 1:2. Nothing for an empty widget.
MirrorSize_t ComputeRequestedMirrorSize(int32_t nViewWidth, int32_t nViewHeight, bool bCropped,
                                        float flViewAspect);

/// Whether the system's state lets the view show the mirror: Ready and its alerts, and Standby
/// while the compositor is not paused in it. Without settings, Standby does not paint.
bool ShouldPaintHeadsetView(vr::EVRState eState, std::optional<bool> bPauseCompositorOnStandby);
/// "power"/"pauseCompositorOnStandby", unset reading as false; nothing without the runtime.
std::optional<bool> ReadPauseCompositorOnStandby();
