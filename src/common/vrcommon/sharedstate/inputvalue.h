#pragma once

#include "tandril/inputtypes.h"
#include "tandril/propertyaccessor.h"

#include <cstddef>

/// Where the parts of a skeleton component's value lie. All but the first start at the device.
struct SkeletonValuePaths_t {
    vr::PathHandle_t ulSkeleton;
    vr::PathHandle_t ulData;
    vr::PathHandle_t ulDataWithoutController;
    vr::PathHandle_t ulGripLimit;
    vr::PathHandle_t ulBasePose;
    vr::PathHandle_t ulTrackingLevel;
};

/// The current value of an input component: the path property that is named by the component's
/// path, in its device's container.
struct InputValue_t {
    vr::PathHandle_t ulFullPath;
    int64_t nTimeTicks;
    vr::EInputValueType eType; ///< Says which member of the union holds.
    vr::EInputValueVisibility eVisibility;
    union {
        vr::HmdMatrix34_t pose;
        uint8_t unBoolean;
        float flScalar;
        vr::EyeTrackingData_t eyeTracking;
        SkeletonValuePaths_t skeleton;
    };
};
static_assert(sizeof(InputValue_t) == 72 && offsetof(InputValue_t, pose) == 24);

/// What a haptic component has in place of a value: where its vibrations go.
struct HapticComponentValue_t {
    vr::VRInputComponentHandle_t ulComponent;
    vr::PropertyContainerHandle_t ulContainer;
    uint32_t unDriver;
};
static_assert(sizeof(HapticComponentValue_t) == 24);

/// An action of an application's manifest: the path property that is named by the action, in the
/// application's container. The server fills in the type and the skeleton; the rest is zero.
struct ActionProperty_t {
    vr::EInputActionType eType;
    uint8_t reserved[76];
    vr::PathHandle_t ulSkeleton;
    uint8_t reservedEnd[16];
};
static_assert(sizeof(ActionProperty_t) == 104 && offsetof(ActionProperty_t, ulSkeleton) == 80);

namespace vr {
VR_PROPERTY_TYPE(InputValue_t, k_unInputValuePropertyTag);
VR_PROPERTY_TYPE(HapticComponentValue_t, k_unHapticVibrationPropertyTag);
VR_PROPERTY_TYPE(ActionProperty_t, k_unActionPropertyTag);
VR_PROPERTY_TYPE(VRBoneTransform_t, k_unSkeletonPropertyTag);
} // namespace vr
