#pragma once

#include "tandril/driverinput.h"

/// The keeper of the drivers' input components: `vr::IVRDriverInput` with the calling driver's
/// index in front. It is called on any thread, checks every argument, and logs what it refuses.
class IDriverInputServer {
public:
    virtual vr::EVRInputError
    CreateBooleanComponent(uint32_t unDriver, vr::PropertyContainerHandle_t ulContainer,
                           const char* pchName, vr::VRInputComponentHandle_t* pulComponent) = 0;
    virtual vr::EVRInputError UpdateBooleanComponent(uint32_t unDriver,
                                                     vr::VRInputComponentHandle_t ulComponent,
                                                     bool bValue, double flTimeOffset) = 0;
    virtual vr::EVRInputError
    CreateScalarComponent(uint32_t unDriver, vr::PropertyContainerHandle_t ulContainer,
                          const char* pchName, vr::VRInputComponentHandle_t* pulComponent,
                          vr::EVRScalarType eType, vr::EVRScalarUnits eUnits) = 0;
    virtual vr::EVRInputError UpdateScalarComponent(uint32_t unDriver,
                                                    vr::VRInputComponentHandle_t ulComponent,
                                                    float flValue, double flTimeOffset) = 0;
    virtual vr::EVRInputError CreateHapticComponent(uint32_t unDriver,
                                                    vr::PropertyContainerHandle_t ulContainer,
                                                    const char* pchName,
                                                    vr::VRInputComponentHandle_t* pulComponent) = 0;
    virtual vr::EVRInputError CreateSkeletonComponent(
        uint32_t unDriver, vr::PropertyContainerHandle_t ulContainer, const char* pchName,
        const char* pchSkeletonPath, const char* pchBasePosePath,
        vr::EVRSkeletalTrackingLevel eTrackingLevel, const vr::VRBoneTransform_t* pGripLimit,
        uint32_t unGripLimitCount, vr::VRInputComponentHandle_t* pulComponent) = 0;
    virtual vr::EVRInputError UpdateSkeletonComponent(uint32_t unDriver,
                                                      vr::VRInputComponentHandle_t ulComponent,
                                                      vr::EVRSkeletalMotionRange eMotionRange,
                                                      const vr::VRBoneTransform_t* pBones,
                                                      uint32_t unBoneCount) = 0;
    virtual vr::EVRInputError CreatePoseComponent(uint32_t unDriver,
                                                  vr::PropertyContainerHandle_t ulContainer,
                                                  const char* pchName,
                                                  vr::VRInputComponentHandle_t* pulComponent) = 0;
    virtual vr::EVRInputError UpdatePoseComponent(uint32_t unDriver,
                                                  vr::VRInputComponentHandle_t ulComponent,
                                                  const vr::HmdMatrix34_t* pOffset,
                                                  double flTimeOffset) = 0;
    virtual vr::EVRInputError
    CreateEyeTrackingComponent(uint32_t unDriver, vr::PropertyContainerHandle_t ulContainer,
                               const char* pchName, vr::VRInputComponentHandle_t* pulComponent) = 0;
    virtual vr::EVRInputError UpdateEyeTrackingComponent(uint32_t unDriver,
                                                         vr::VRInputComponentHandle_t ulComponent,
                                                         const vr::EyeTrackingData_t* pData,
                                                         double flTimeOffset) = 0;

    /// The first haptic component that was made for the device; 0 when it has none.
    virtual vr::VRInputComponentHandle_t
    GetHapticComponentForDevice(vr::TrackedDeviceIndex_t unDevice) = 0;

protected:
    ~IDriverInputServer() = default;
};
