#pragma once

#include "tandril/errors.h"
#include "tandril/inputtypes.h"

#include <cstdint>

namespace vr {

/// The inputs and outputs of a driver's devices. A component is created once, under a path such
/// as "/input/trigger/value" in its device's container, and then updated from any thread. Time
/// offsets are seconds from now, negative for the past.
class IVRDriverInput {
public:
    virtual EVRInputError CreateBooleanComponent(PropertyContainerHandle_t ulContainer,
                                                 const char* pchName,
                                                 VRInputComponentHandle_t* pulComponent) = 0;
    virtual EVRInputError UpdateBooleanComponent(VRInputComponentHandle_t ulComponent, bool bValue,
                                                 double flTimeOffset) = 0;

    virtual EVRInputError CreateScalarComponent(PropertyContainerHandle_t ulContainer,
                                                const char* pchName,
                                                VRInputComponentHandle_t* pulComponent,
                                                EVRScalarType eType, EVRScalarUnits eUnits) = 0;
    virtual EVRInputError UpdateScalarComponent(VRInputComponentHandle_t ulComponent, float flValue,
                                                double flTimeOffset) = 0;

    /// Its vibrations arrive as `VREvent_Input_HapticVibration`.
    virtual EVRInputError CreateHapticComponent(PropertyContainerHandle_t ulContainer,
                                                const char* pchName,
                                                VRInputComponentHandle_t* pulComponent) = 0;

    /// `pGripLimit` is the hand closed around the controller, and may be null.
    virtual EVRInputError CreateSkeletonComponent(PropertyContainerHandle_t ulContainer,
                                                  const char* pchName, const char* pchSkeletonPath,
                                                  const char* pchBasePosePath,
                                                  EVRSkeletalTrackingLevel eTrackingLevel,
                                                  const VRBoneTransform_t* pGripLimit,
                                                  uint32_t unGripLimitCount,
                                                  VRInputComponentHandle_t* pulComponent) = 0;
    /// Each bone is relative to its parent.
    virtual EVRInputError UpdateSkeletonComponent(VRInputComponentHandle_t ulComponent,
                                                  EVRSkeletalMotionRange eMotionRange,
                                                  const VRBoneTransform_t* pBones,
                                                  uint32_t unBoneCount) = 0;

    virtual EVRInputError CreatePoseComponent(PropertyContainerHandle_t ulContainer,
                                              const char* pchName,
                                              VRInputComponentHandle_t* pulComponent) = 0;
    /// The offset is from the device's own pose.
    virtual EVRInputError UpdatePoseComponent(VRInputComponentHandle_t ulComponent,
                                              const HmdMatrix34_t* pOffset,
                                              double flTimeOffset) = 0;

    virtual EVRInputError CreateEyeTrackingComponent(PropertyContainerHandle_t ulContainer,
                                                     const char* pchName,
                                                     VRInputComponentHandle_t* pulComponent) = 0;
    virtual EVRInputError UpdateEyeTrackingComponent(VRInputComponentHandle_t ulComponent,
                                                     const EyeTrackingData_t* pData,
                                                     double flTimeOffset) = 0;

protected:
    ~IVRDriverInput() = default;
};

inline constexpr char IVRDriverInput_Version[] = "IVRDriverInput_004";

} // namespace vr
