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

namespace vr {
VR_PROPERTY_TYPE(InputValue_t, k_unInputValuePropertyTag);
} // namespace vr
