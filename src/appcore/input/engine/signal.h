#pragma once

#include <cstdint>

/// One number on its way from a component to an action. A switch is 0 or 1.
struct Signal_t {
    /// Every signal is set once in each frame.
    void Set(float flNewValue, int64_t nChangeTicks) {
        bChanged = flNewValue != flValue;
        if (bChanged || nTicks == 0)
            nTicks = nChangeTicks;
        flValue = flNewValue;
    }

    float flValue = 0;
    bool bChanged = false; ///< In this frame.
    int64_t nTicks = 0;    ///< When it took this value.
};

using SignalIndex_t = uint32_t;
