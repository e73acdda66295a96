#pragma once

#include "tandril/deviceenums.h"

#include <cstdint>

namespace vr {

inline constexpr uint32_t k_unControllerStateAxisCount = 5;

/// Each coordinate runs from -1 to 1; a trigger uses x alone, from 0 to 1.
struct VRControllerAxis_t {
    float x;
    float y;
};

/// Buttons and axes of a controller, for applications that use no actions.
struct VRControllerState_t {
    uint32_t unPacketNumber;   ///< Changes whenever the rest does.
    uint64_t ulButtonsPressed; ///< See `ButtonMask`.
    uint64_t ulButtonsTouched;
    VRControllerAxis_t
        axes[k_unControllerStateAxisCount]; ///< Axis n belongs to `k_EButton_Axis0` + n.
};
static_assert(sizeof(VRControllerState_t) == 64);

/// The button's bit in the masks of `VRControllerState_t`.
constexpr uint64_t ButtonMask(EVRButtonId eButton) {
    return uint64_t{1} << eButton;
}

} // namespace vr
