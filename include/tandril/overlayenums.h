#pragma once

#include "tandril/enumlist.h"

#include <cstdint>

namespace vr {

#define VR_OVERLAY_TYPES(X)                                                                        \
    X(VROverlayType_Basic, 0)                                                                      \
    X(VROverlayType_Dashboard_Main, 1)                                                             \
    X(VROverlayType_Dashboard_Thumbnail, 2)                                                        \
    X(VROverlayType_Subview, 3)

/// How an overlay was created.
enum VROverlayType : int32_t { VR_OVERLAY_TYPES(VR_ENUMERATOR) };

} // namespace vr
