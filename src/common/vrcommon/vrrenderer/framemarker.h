#pragma once

#include "vrcore/environment.h"

/// The label by which graphics debuggers know that an application's frame has ended.
inline constexpr char k_pchFrameEndMarker[] = "vr-marker,frame_end,type,application";

inline bool AreFrameEndMarkersEnabled() {
    return GetEnvironmentVariableAsBool("EnableFrameEndMarkers", false);
}
