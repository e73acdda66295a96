/*
 * Declares input versions 1 to 3 as one common start of five functions followed by two for
 * skeletons. A component is first created in a property container, which yields a handle through
 * pulComponent, and updates then name that handle. The versions have the same seven positions and
 * differ just in the arguments of the skeleton functions, so a mix-up between them would reach the
 * right function with shifted arguments. Results come back as EVRInputError, which leaves the out
 * parameter free for the handle.
 */
#pragma once

#include "tandril/driverinput.h"

// The earlier versions of IVRDriverInput, which know no poses and no eye tracking.
namespace vr {

/// How every version begins.
class IVRBasicInputOperations {
public:
    // These five functions hold the first places in all three versions, so a change here would
    // alter each of them at once.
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
    // Has no update function beside it, unlike the boolean and scalar components: this table
    // offers no way for the driver to set a haptic value.
    virtual EVRInputError CreateHapticComponent(PropertyContainerHandle_t ulContainer,
                                                const char* pchName,
                                                VRInputComponentHandle_t* pulComponent) = 0;

protected:
    ~IVRBasicInputOperations() = default;
};

/// Versions 1 and 2, whose skeletons have the lowest tracking level. Version 1 has only the range
/// of motion with the controller.
template <class... MotionRange>
class IVREstimatedSkeletonOperations : public IVRBasicInputOperations {
public:
    // Takes no tracking level, which is why version 3 cannot reuse this template: there the level
    // stands between pchBasePosePath and pGripLimit.
    virtual EVRInputError CreateSkeletonComponent(PropertyContainerHandle_t ulContainer,
                                                  const char* pchName, const char* pchSkeletonPath,
                                                  const char* pchBasePosePath,
                                                  const VRBoneTransform_t* pGripLimit,
                                                  uint32_t unGripLimitCount,
                                                  VRInputComponentHandle_t* pulComponent) = 0;
    // The pack expands in the middle of the list. Version 1 gets (ulComponent, pBones,
    // unBoneCount) and version 2 gets (ulComponent, eMotionRange, pBones, unBoneCount). It may
    // stand before other parameters because it belongs to the class and is never deduced from a
    // call.
    virtual EVRInputError UpdateSkeletonComponent(VRInputComponentHandle_t ulComponent,
                                                  MotionRange... eMotionRange,
                                                  const VRBoneTransform_t* pBones,
                                                  uint32_t unBoneCount) = 0;

protected:
    ~IVREstimatedSkeletonOperations() = default;
};

using IVRDriverInput_001 = IVREstimatedSkeletonOperations<>;
using IVRDriverInput_002 = IVREstimatedSkeletonOperations<EVRSkeletalMotionRange>;

class IVRDriverInput_003 : public IVRBasicInputOperations {
public:
    virtual EVRInputError CreateSkeletonComponent(PropertyContainerHandle_t ulContainer,
                                                  const char* pchName, const char* pchSkeletonPath,
                                                  const char* pchBasePosePath,
                                                  EVRSkeletalTrackingLevel eTrackingLevel,
                                                  const VRBoneTransform_t* pGripLimit,
                                                  uint32_t unGripLimitCount,
                                                  VRInputComponentHandle_t* pulComponent) = 0;
    // Same arguments as in version 2; what sets version 3 apart is CreateSkeletonComponent.
    virtual EVRInputError UpdateSkeletonComponent(VRInputComponentHandle_t ulComponent,
                                                  EVRSkeletalMotionRange eMotionRange,
                                                  const VRBoneTransform_t* pBones,
                                                  uint32_t unBoneCount) = 0;

protected:
    ~IVRDriverInput_003() = default;
};

inline constexpr char IVRDriverInput_001_Version[] = "IVRDriverInput_001";
inline constexpr char IVRDriverInput_002_Version[] = "IVRDriverInput_002";
inline constexpr char IVRDriverInput_003_Version[] = "IVRDriverInput_003";

} // namespace vr
