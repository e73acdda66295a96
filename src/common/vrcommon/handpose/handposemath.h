#pragma once

#include <array>
#include <cstdint>

// The small numeric functions that the hand pose logics share. Time steps are in seconds.

/// A value that follows its target on a critically damped spring.
struct Spring_t {
    float flValue = 0;
    float flVelocity = 0;
};

/// The same for four values at once.
struct Spring4_t {
    std::array<float, 4> value{};
    std::array<float, 4> velocity{};
};

/// Leaves the spring as it is unless the time step is above 0 and the rate at least 0.0001.
void SpringDamp(Spring_t& spring, float flTarget, float flTimeStep, float flRate);
void SpringDamp4(Spring4_t& spring, const std::array<float, 4>& target, float flTimeStep,
                 float flRate);

/// At the target, at rest.
void SnapSpring4(Spring4_t& spring, const std::array<float, 4>& target);

/// x from [in0, in1] to [out0, out1], clamped to the output range; out0 when the input range is
/// empty or the result is not a number.
float Remap(float flX, float flIn0, float flIn1, float flOut0, float flOut1);

/// Curves of [0, 1] onto itself: Bias bends toward one end, Gain toward both or the middle. 0.5
/// leaves either straight.
float Bias(float flX, float flParameter);
float Gain(float flX, float flParameter);

enum EButtonState : int {
    ButtonState_None = 0,
    ButtonState_Touched = 1,
    ButtonState_Clicked = 2,
};

/// Clicked wins over touched.
EButtonState ButtonState(uint64_t ulTouched, uint64_t ulClicked, int nBit);
