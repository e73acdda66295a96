/*
 * Turns raw input into a component's place and flags in two stages. First the input is gathered
 * from a controller state, from paths or from the caller, and for a component that rotates or
 * translates, x is converted from a raw reading to degrees or a distance. Then
 * ComputeComponentState builds the transforms and the visibility from it. The conversion must
 * happen just once, since x holds both the raw and the converted value.
 */
#include "vrcommon/rendermodels/componentstate.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/sharedstate/inputvalue.h"

using namespace vr;

namespace {

// Sets one coordinate and leaves the other, so that up and right together give the diagonal (1,
// 1). Of two opposite directions, the one applied last wins.
void TiltDpad(int nDirection, ComponentInput_t& input) {
    if (nDirection == Dpad_Up || nDirection == Dpad_Down)
        input.y = nDirection == Dpad_Up ? 1 : -1;
    else
        input.x = nDirection == Dpad_Right ? 1 : -1;
}

bool HasOneDimension(const ComponentInfo_t& component) {
    return component.eMotion == EComponentMotion::Rotate ||
           component.eMotion == EComponentMotion::Translate;
}

float Lerp(const ValueRange_t& range, float flFraction) {
    return range[0] + (range[1] - range[0]) * flFraction;
}

/// The value at a coordinate from -1 to 1.
float AtCoordinate(const ValueRange_t& range, float flCoordinate) {
    // For a range of 10 to 30, -1 gives 10, 0 gives 20 and 1 gives 30. Nothing is clamped, so 2
    // would give 40.
    return Lerp(range, (flCoordinate + 1) / 2);
}

/// The angle or distance of a component that rotates or slides.
float MapValue(const ComponentInfo_t& component, const ComponentInput_t& input) {
    switch (component.eSource) {
    case EComponentSource::Axis:
        // A press can have a fixed value of its own, which then replaces whatever the axis reads.
        if (input.bPressed && component.pressedValueOverride)
            return *component.pressedValueOverride;
        // With a mapping of 0 to 20, an axis at 0.25 gives 5.
        return Lerp(component.valueMapping, input.x);
    case EComponentSource::Button:
        // The bool is the index: the first value is for released, the second for pressed.
        return component.valueMapping[input.bPressed];
    case EComponentSource::None:
        break;
    }
    // Without a source there is no mapping, and x is taken to be in the component's units already.
    return input.x;
}

// Works on a copy of the input. A d-pad that is tilted at all counts as pressed and touched,
// whatever the flags said.
ComponentInput_t MapComponentInput(const ComponentInfo_t& component, ComponentInput_t input) {
    if (HasOneDimension(component))
        input.x = MapValue(component, input);
    else if (component.eMotion == EComponentMotion::Dpad && (input.x != 0 || input.y != 0))
        input.bPressed = input.bTouched = true;
    return input;
}

HmdMatrix34_t Tilt(const ValueRange_t& degreesX, const ValueRange_t& degreesY,
                   const ComponentInput_t& input) {
    // The right-hand matrix acts first: y tilts about the X axis, then x tilts about the Z axis.
    // With degreesX from -15 to 15, an x of 1 turns by 15 degrees.
    return AxisAngleToMatrix34({{0, 0, 1}}, DegreesToRadians(AtCoordinate(degreesX, input.x))) *
           AxisAngleToMatrix34({{1, 0, 0}}, DegreesToRadians(AtCoordinate(degreesY, input.y)));
}

/// The motion of a pad or stick, in its own frame.
HmdMatrix34_t MovePadOrStick(const ComponentInfo_t& component, const ComponentInput_t& input) {
    HmdMatrix34_t motion = k_identityMatrix34;
    // Sticks and d-pads tilt by their position whether touched or not. A trackpad stays put until
    // it is touched or pressed.
    if (component.eMotion != EComponentMotion::Trackpad) {
        motion = Tilt(component.joystickDegreesX, component.joystickDegreesY, input);
    } else {
        // The pad lies in the X-Z plane of its frame, so the input's y moves it along Z.
        if (input.bTouched)
            motion = Matrix34_FromTranslation({{AtCoordinate(component.touchTranslateX, input.x), 0,
                                                AtCoordinate(component.touchTranslateY, input.y)}});
        // The tilt is multiplied on the left, so it acts on the pad after the touch has moved it.
        if (input.bPressed)
            motion = Tilt(component.pressDegreesX, component.pressDegreesY, input) * motion;
    }
    // The shift for a press comes last and is not tilted. It applies to sticks and d-pads too.
    return input.bPressed ? Matrix34_FromTranslation(component.pressTranslate) * motion : motion;
}

HmdMatrix34_t ComputeMotion(const ComponentInfo_t& component, const ComponentInput_t& input) {
    switch (component.eMotion) {
    case EComponentMotion::Rotate:
        // Read from the right: the pivot is moved to the origin, the turn is made there, and the
        // pivot is moved back. A point at the pivot stays where it is.
        return Matrix34_FromTranslation(component.pivot) *
               AxisAngleToMatrix34(component.axis, DegreesToRadians(input.x)) *
               Matrix34_FromTranslation(-component.pivot);
    case EComponentMotion::Translate:
        // The axis is normalized so that x alone sets the distance, however long the axis is.
        return Matrix34_FromTranslation(Vector_Normalize(component.axis) * input.x);
    case EComponentMotion::Trackpad:
    case EComponentMotion::Joystick:
    case EComponentMotion::Dpad: {
        const HmdMatrix34_t frame = EulerToMatrix34(component.frameRadians, component.center);
        // The inverse takes the model into the component's frame, the motion happens there, and
        // the frame takes it back. With no motion the two cancel out.
        return frame * MovePadOrStick(component, input) * Matrix34_InvertRigid(frame);
    }
    case EComponentMotion::PoseComponent:
        return input.xfPose;
    case EComponentMotion::None:
    case EComponentMotion::TrackpadTouch:
        break;
    }
    return k_identityMatrix34;
}

} // namespace

ComponentInput_t ComponentInputFromControllerState(const ComponentInfo_t& component,
                                                   const VRControllerState_t* pState) {
    // A null state becomes one of zeros: nothing pressed and the axes centered.
    const VRControllerState_t state = pState ? *pState : VRControllerState_t{};
    const uint64_t ulMask = component.GetButtonMask();
    ComponentInput_t input{.bPressed = (state.ulButtonsPressed & ulMask) != 0,
                           .bTouched = (state.ulButtonsTouched & ulMask) != 0};
    const bool bHasAxis = ulMask && component.eSource == EComponentSource::Axis;
    const VRControllerAxis_t axis = bHasAxis ? state.axes[component.nAxis] : VRControllerAxis_t{};

    if (HasOneDimension(component)) {
        // Any other axis component leaves x at 0, which MapValue then maps like a centered axis.
        if (component.nAxisComponent == 0 || component.nAxisComponent == 1)
            input.x = component.nAxisComponent == 0 ? axis.x : axis.y;
        // Without a button mask x is 0 and not the mapped value, so the component does not move
        // even if its mapping starts elsewhere.
        input.x = ulMask ? MapValue(component, input) : 0;
    } else if (component.eMotion == EComponentMotion::Dpad) {
        for (int nDirection = 0; nDirection < Dpad_Count; ++nDirection) {
            const auto unButton = static_cast<uint32_t>(component.dpadButtons[nDirection]);
            // A shift by 64 or more is undefined. The cast to unsigned turns a negative button
            // into a large number, so one test covers both ends.
            if (unButton < 64 && (state.ulButtonsPressed >> unButton & 1)) {
                input.bPressed = true;
                TiltDpad(nDirection, input);
            }
        }
    } else {
        input.x = axis.x;
        input.y = axis.y;
    }
    return input;
}

ComponentInput_t ComponentInputFromPaths(const ComponentInfo_t& component,
                                         const CPathAccessor& paths,
                                         PropertyContainerHandle_t ulDevice) {
    // All zero unless the path holds a value of that type.
    const auto read = [&](PathHandle_t ulPath, EInputValueType eType) {
        // A zero path is not looked up at all.
        const auto value = ulPath ? paths.Get<InputValue_t>(ulDevice, ulPath) : InputValue_t{};
        return value.eType == eType ? value : InputValue_t{};
    };

    ComponentInput_t input{
        .bPressed = read(component.ulPressedPath, InputValueType_Boolean).unBoolean != 0,
        .bTouched = read(component.ulTouchedPath, InputValueType_Boolean).unBoolean != 0,
        .xfPose = read(component.ulPosePath, InputValueType_Pose).pose};
    for (int nDirection = 0; nDirection < Dpad_Count; ++nDirection) {
        if (read(component.dpadPaths[nDirection], InputValueType_Boolean).unBoolean) {
            input.bPressed = true;
            TiltDpad(nDirection, input);
        }
    }
    // The type tells whether a value was found, so a scalar of 0 still replaces the tilt from the
    // d-pad, while a missing one leaves it.
    if (const InputValue_t x = read(component.ulXPath, InputValueType_Scalar); x.eType)
        input.x = x.flScalar;
    if (const InputValue_t y = read(component.ulYPath, InputValueType_Scalar); y.eType)
        input.y = y.flScalar;
    // Mapping comes last, since it needs bPressed as well as x.
    return MapComponentInput(component, input);
}

ComponentInput_t ComponentInputFromCaller(const ComponentInfo_t& component,
                                          const PathHandle_t* pulSource, ComponentInput_t input) {
    if (component.eMotion == EComponentMotion::Dpad && pulSource) {
        const auto& paths = component.dpadPaths;
        // The position in dpadPaths is the direction. The tilt must come before MapComponentInput,
        // which derives the press from it.
        if (const auto found = std::ranges::find(paths, *pulSource); found != paths.end())
            TiltDpad(static_cast<int>(found - paths.begin()), input);
    }
    return MapComponentInput(component, input);
}

ComponentState_t ComputeComponentState(const ComponentInfo_t& component,
                                       const ComponentInput_t& input,
                                       const ControllerModeState_t* pMode) {
    const bool bScrolled = pMode && pMode->bScrollWheelVisible;
    // The first state that holds decides alone: a pressed component with bVisibleOnPress unset is
    // hidden, even if a touch would show it.
    const bool bVisible = bScrolled        ? component.bVisibleOnScroll
                          : input.bPressed ? component.bVisibleOnPress
                          : input.bTouched ? component.bVisibleOnTouch
                                           : component.bVisibleByDefault;
    const auto flag = [](bool bSet, EComponentStateFlags eFlag) { return bSet ? eFlag : 0u; };
    const HmdMatrix34_t motion = ComputeMotion(component, input);
    // The local frame is placed first and then moved with the model, so at rest it is just the
    // component's own origin and rotation.
    return {.xfComponentModelToDevice = motion,
            .xfComponentLocalToDevice =
                motion * EulerToMatrix34(component.localRadians, component.localOrigin),
            .unFlags = flag(component.eSource == EComponentSource::None, ComponentState_Static) |
                       flag(bVisible, ComponentState_Visible) |
                       flag(input.bTouched, ComponentState_Touched) |
                       flag(input.bPressed, ComponentState_Pressed) |
                       flag(bScrolled, ComponentState_Scrolled)};
}
