#pragma once

#include "tandril/geometry.h"

#include <cstdint>
#include <vector>

/// A value that moves towards its target at an even pace.
struct AnimatedValue_t {
    float flCurrent = 0;
    float flTarget = 0;
    float flRate = 0; ///< Per second.

    /// Without a duration it jumps there. The target that it has already changes nothing.
    void SetTarget(float flNewTarget, float flSeconds);
    void Step(float flSeconds);
};

/// A colour to which each process can add a layer of its own; the one added last lies on top.
/// Colours are linear and not premultiplied. Times are seconds since the timer's start.
class CAnimatedColors {
public:
    /// Fades the process's layer to that colour. One that ends transparent is gone then.
    void SetAnimatedColor(uint32_t unProcessId, double flNow, float flSeconds,
                          const vr::HmdColor_t& color);
    void Step(double flNow);
    vr::HmdColor_t CompositeAnimatedColors() const;
    bool HasLayer(uint32_t unProcessId) const;

private:
    struct Layer_t {
        uint32_t unProcessId;
        vr::HmdColor_t current;
        vr::HmdColor_t start;
        vr::HmdColor_t target;
        double flStartTime;
        double flEndTime;
    };

    std::vector<Layer_t> m_layers;
};
