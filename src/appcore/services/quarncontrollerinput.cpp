#include "appcore/services/quarncontrollerinput.h"

#include "tandril/containerhandles.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcommon/sharedstate/poses.h"

using namespace vr;

namespace {

constexpr float k_flGravity = -9.8f;

/// One input of the gamepad, and where each hand has it.
struct Source_t {
    constexpr Source_t(const char* pchLeft, const char* pchRight)
        : left(pchLeft), right(pchRight) {}

    /// All zero unless the input has a value of that type.
    InputValue_t Read(ETrackedControllerRole eHand, EInputValueType eType) const {
        const CLazyPathHandle& path = eHand == TrackedControllerRole_LeftHand ? left : right;
        const auto value = CPathAccessor(vr_internal::VRPaths())
                               .Get<InputValue_t>(k_ulRootPathContainer, path.Get());
        return value.eType == eType ? value : InputValue_t{};
    }

    CLazyPathHandle left;
    CLazyPathHandle right;
};

#define VR_BY_HAND(left, right)                                                                    \
    Source_t("/user/hand/left/input/" left, "/user/hand/right/input/" right)
#define VR_BOTH_HANDS(input) VR_BY_HAND(input, input)

/// In the order of their bits.
constinit const Source_t g_buttons[] = {
    VR_BOTH_HANDS("system/click"),
    VR_BY_HAND("view/click", "menu/click"),
    VR_BY_HAND("dpad_down/click", "a/click"),
    VR_BY_HAND("dpad_right/click", "b/click"),
    VR_BY_HAND("dpad_left/click", "x/click"),
    VR_BY_HAND("dpad_up/click", "y/click"),
    VR_BOTH_HANDS("trigger/click"),
    VR_BOTH_HANDS("thumbstick/click"),
    VR_BOTH_HANDS("bumper/click"),
    VR_BOTH_HANDS("thumbstick/touch"),
    VR_BOTH_HANDS("grip/click"),
};

struct Axis_t {
    float QuarnControllerInputState_t::*pValue;
    Source_t source;
};

constinit const Axis_t g_axes[] = {
    {&QuarnControllerInputState_t::flTrigger, VR_BOTH_HANDS("trigger/value")},
    {&QuarnControllerInputState_t::flGrip, VR_BOTH_HANDS("grip/value")},
    {&QuarnControllerInputState_t::flThumbstickX, VR_BOTH_HANDS("thumbstick/x")},
    {&QuarnControllerInputState_t::flThumbstickY, VR_BOTH_HANDS("thumbstick/y")},
};

/// A gamepad's y axis points down.
HmdVector3_t ToGamepadAxes(const HmdVector3_t& vector) {
    return {{vector.v[0], -vector.v[1], vector.v[2]}};
}

} // namespace

QuarnControllerInputState_t ReadQuarnControllerState(ETrackedControllerRole eHand,
                                                     const PoseSample_t& sample) {
    QuarnControllerInputState_t state{};
    for (uint32_t unBit = 0; unBit < std::size(g_buttons); ++unBit) {
        if (g_buttons[unBit].Read(eHand, InputValueType_Boolean).unBoolean)
            state.unButtons |= 1u << unBit;
    }
    for (const Axis_t& axis : g_axes)
        state.*axis.pValue = axis.source.Read(eHand, InputValueType_Scalar).flScalar;

    if (sample.bPoseValid) {
        const auto up = Matrix34_GetColumn(Matrix34_InvertRigid(GetSampleTransform(sample)), 1);
        state.vAcceleration =
            ToGamepadAxes(Vector_ToFloat(sample.vAcceleration) + k_flGravity * up);
        state.vAngularVelocity = ToGamepadAxes(Vector_ToFloat(sample.vAngularVelocity));
    }
    return state;
}
