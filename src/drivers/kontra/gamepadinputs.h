#pragma once

#include <array>
#include <cstdint>

/// The input components of every game controller, in the order that they are created, numbered
/// as SDL2's game-controller buttons and axes.
struct GamepadInput_t {
    enum EKind : uint8_t { Boolean, Scalar };

    const char* pchPath;
    EKind eKind;
    int nSdlNumber; ///< A button for a boolean, an axis for a scalar.
};

inline constexpr std::array<GamepadInput_t, 21> k_gamepadInputs = {{
    {"/input/a/click", GamepadInput_t::Boolean, 0},
    {"/input/b/click", GamepadInput_t::Boolean, 1},
    {"/input/x/click", GamepadInput_t::Boolean, 2},
    {"/input/y/click", GamepadInput_t::Boolean, 3},
    {"/input/back/click", GamepadInput_t::Boolean, 4},
    {"/input/guide/click", GamepadInput_t::Boolean, 5},
    {"/input/start/click", GamepadInput_t::Boolean, 6},
    {"/input/dpad_up/click", GamepadInput_t::Boolean, 11},
    {"/input/dpad_down/click", GamepadInput_t::Boolean, 12},
    {"/input/dpad_left/click", GamepadInput_t::Boolean, 13},
    {"/input/dpad_right/click", GamepadInput_t::Boolean, 14},
    {"/input/joystick_left/click", GamepadInput_t::Boolean, 7},
    {"/input/joystick_left/x", GamepadInput_t::Scalar, 0},
    {"/input/joystick_left/y", GamepadInput_t::Scalar, 1},
    {"/input/joystick_right/click", GamepadInput_t::Boolean, 8},
    {"/input/joystick_right/x", GamepadInput_t::Scalar, 2},
    {"/input/joystick_right/y", GamepadInput_t::Scalar, 3},
    {"/input/trigger_left/value", GamepadInput_t::Scalar, 4},
    {"/input/trigger_right/value", GamepadInput_t::Scalar, 5},
    {"/input/shoulder_left/click", GamepadInput_t::Boolean, 9},
    {"/input/shoulder_right/click", GamepadInput_t::Boolean, 10},
}};

inline constexpr char k_pchGamepadHapticPath[] = "/output/haptic";

/// SDL's axis value as the component's: over 32767, with the vertical stick axes (1 and 3)
/// turned so that up is positive. Triggers run 0 to 1; -32768 gives a little past -1 or 1.
inline float MapGamepadAxisValue(int nAxis, int16_t sValue) {
    const float flValue = float(sValue) / 32767.0f;
    return nAxis == 1 || nAxis == 3 ? -flValue : flValue;
}
