#pragma once

// What the outside maker's runtime says of its session and its frames becomes in the system:
// tables that the headset's tests in this process and across processes share.

#include "tandril/propertyids.h"

#include <array>
#include <cstdint>

namespace support {

/// The headset's flags that follow the runtime's session status, in this order: suppressed while
/// out of sight on a head, and three that follow the input focus.
inline constexpr std::array<vr::ETrackedDeviceProperty, 4> k_sessionFlagProperties = {
    vr::Prop_DisplaySuppressed_Bool, vr::Prop_DriverIsDrawingControllers_Bool,
    vr::Prop_DriverRequestsApplicationPause_Bool, vr::Prop_DriverRequestsReducedRendering_Bool};

/// A pacing of the runtime's compositor and the frame timing that the system reports for it.
struct FrameTimingCase_t {
    const char* pchName;
    bool bHalfRate;
    bool bMotionReprojection;
    uint32_t unFlags;
    uint32_t unPresents;
};

inline constexpr FrameTimingCase_t k_frameTimingCases[] = {
    {"half rate", true, false, 0x104, 2}, {"motion reprojection", false, true, 0xC, 1}};

} // namespace support
