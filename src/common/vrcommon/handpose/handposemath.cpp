/*
 * Steps critically damped springs by their closed formula and supplies the range, easing and
 * button functions of the pose logics. It keeps no state: springs belong to the caller and are
 * changed in place. For a constant target one step of 20 ms ends where two of 10 ms do, apart from
 * rounding.
 */
#include "vrcommon/handpose/handposemath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_flMinimumRate = 0.0001f;

// From rest at offset 1, with rate 40 and 0.025 s: the force is 40, the decay e^-1 = 0.368, the
// new offset (1 + 1) * 0.368 = 0.736.
void StepSpring(float& flValue, float& flVelocity, float flTarget, float flTimeStep, float flRate) {
    const float flOffset = flValue - flTarget;
    const float flForce = flVelocity + flRate * flOffset;
    const float flDecay = std::exp(-flRate * flTimeStep);
    const float flNewOffset = (flOffset + flForce * flTimeStep) * flDecay;
    flVelocity = flForce * flDecay - flRate * flNewOffset;
    flValue = flTarget + flNewOffset;
}

bool SpringMoves(float flTimeStep, float flRate) {
    return flTimeStep > 0 && flRate >= k_flMinimumRate;
}

} // namespace

void SpringDamp(Spring_t& spring, float flTarget, float flTimeStep, float flRate) {
    if (SpringMoves(flTimeStep, flRate))
        StepSpring(spring.flValue, spring.flVelocity, flTarget, flTimeStep, flRate);
}

void SpringDamp4(Spring4_t& spring, const std::array<float, 4>& target, float flTimeStep,
                 float flRate) {
    if (!SpringMoves(flTimeStep, flRate))
        return;
    for (size_t i = 0; i < target.size(); ++i)
        StepSpring(spring.value[i], spring.velocity[i], target[i], flTimeStep, flRate);
}

void SnapSpring4(Spring4_t& spring, const std::array<float, 4>& target) {
    spring.value = target;
    spring.velocity = {};
}

float Remap(float flX, float flIn0, float flIn1, float flOut0, float flOut1) {
    if (flOut0 == flOut1)
        return flOut0;
    float flFraction = 0;
    if (flIn0 != flIn1) {
        flFraction = (flX - flIn0) / (flIn1 - flIn0);
        flFraction = flFraction > 0 ? std::min(flFraction, 1.0f) : 0; // Not a number gives 0.
    }
    // The output range may run downward: 0.25 taken from [0, 1] to [1, 0] gives 0.75.
    return flOut0 + (flOut1 - flOut0) * flFraction;
}

float Bias(float flX, float flParameter) {
    // The parameter, between 0 and 1, is the result at 0.5: for 0.9 that is 0.5 / (-0.889 * 0.5 +
    // 1) = 0.9.
    return flX / ((1 / flParameter - 2) * (1 - flX) + 1);
}

float Gain(float flX, float flParameter) {
    if (flX < 0.5f)
        return Bias(2 * flX, flParameter) / 2;
    // The upper half mirrors the lower: with 0.2, an input of 0.25 gives 0.1 and 0.75 gives 0.9.
    return (Bias(2 * flX - 1, 1 - flParameter) + 1) / 2;
}

EButtonState ButtonState(uint64_t ulTouched, uint64_t ulClicked, int nBit) {
    const uint64_t ulBit = uint64_t{1} << nBit;
    if (ulClicked & ulBit)
        return ButtonState_Clicked;
    return ulTouched & ulBit ? ButtonState_Touched : ButtonState_None;
}
