#pragma once

#include "os/repeatedproblems.h"
#include "trackhub/drivers/driverinputserver.h"
#include "trackhub/input/devices/inputsubscriptions.h"
#include "vrcommon/animation/animresourcemanager.h"

/// Makes the components that drivers ask for, and writes their values into the devices' containers,
/// where clients read them. For any thread.
///
/// drivercomponents_create.cpp makes components; drivercomponents_update.cpp writes values.
class CDriverComponents final : public IDriverInputServer {
public:
    using Container = vr::PropertyContainerHandle_t;
    using Handle = vr::VRInputComponentHandle_t;
    using Error = vr::EVRInputError;

    CDriverComponents(const InputServices_t& services, CInputDevices& devices,
                      CInputSubscriptions& subscriptions);

    /// Only before the first driver is loaded.
    void AddListener(IInputServerListener& listener) { m_listeners.push_back(&listener); }

    Error CreateBooleanComponent(uint32_t, Container ulContainer, const char* pchName,
                                 Handle* pulComponent) override;
    Error CreateScalarComponent(uint32_t, Container ulContainer, const char* pchName,
                                Handle* pulComponent, vr::EVRScalarType eType,
                                vr::EVRScalarUnits eUnits) override;
    Error CreateHapticComponent(uint32_t unDriver, Container ulContainer, const char* pchName,
                                Handle* pulComponent) override;
    Error CreateSkeletonComponent(uint32_t, Container ulContainer, const char* pchName,
                                  const char* pchSkeletonPath, const char* pchBasePosePath,
                                  vr::EVRSkeletalTrackingLevel eTrackingLevel,
                                  const vr::VRBoneTransform_t* pGripLimit,
                                  uint32_t unGripLimitCount, Handle* pulComponent) override;
    /// A pose that exists is handed out again.
    Error CreatePoseComponent(uint32_t, Container ulContainer, const char* pchName,
                              Handle* pulComponent) override;
    Error CreateEyeTrackingComponent(uint32_t, Container ulContainer, const char* pchName,
                                     Handle* pulComponent) override;

    Error UpdateBooleanComponent(uint32_t, Handle ulComponent, bool bValue,
                                 double flTimeOffset) override;
    Error UpdateScalarComponent(uint32_t, Handle ulComponent, float flValue,
                                double flTimeOffset) override;
    Error UpdateSkeletonComponent(uint32_t, Handle ulComponent,
                                  vr::EVRSkeletalMotionRange eMotionRange,
                                  const vr::VRBoneTransform_t* pBones,
                                  uint32_t unBoneCount) override;
    Error UpdatePoseComponent(uint32_t, Handle ulComponent, const vr::HmdMatrix34_t* pOffset,
                              double flTimeOffset) override;
    Error UpdateEyeTrackingComponent(uint32_t, Handle ulComponent,
                                     const vr::EyeTrackingData_t* pData,
                                     double flTimeOffset) override;

    Handle GetHapticComponentForDevice(vr::TrackedDeviceIndex_t unDevice) override;

    /// The poses that applications may bind whether or not the driver made them: the device's own,
    /// its model's points of attachment, and a controller's tip and grip.
    void CreateAutomaticPoseComponents(Container ulContainer);

    /// Releases the device's buttons and centres its axes.
    void OnDeviceDeactivated(vr::TrackedDeviceIndex_t unDevice);

private:
    /// A component with its device's lock, or the reason why there is none.
    struct Access_t {
        Error eError = vr::VRInputError_None;
        const char* pchKind = nullptr; ///< For the log: "Boolean".
        Handle ulComponent = 0;
        InputDeviceInfo_t* pDevice = nullptr;
        InputComponent_t* pComponent = nullptr;
        std::unique_lock<std::mutex> lock;
    };

    static const char* GetKindName(vr::EInputValueType eType);

    /// Checks the arguments, fills in the component's name and path, and locks the device.
    Access_t BeginCreate(InputComponent_t& component, Container ulContainer, const char* pchName,
                         const Handle* pulComponent);
    Handle Add(Access_t& access, InputComponent_t component);
    Error CreatePose(Container ulContainer, const char* pchName, Handle* pulComponent,
                     const vr::HmdMatrix34_t& offset, bool bAutomatic);
    void CreatePoseComponentIfMissing(Container ulContainer, const std::string& sName,
                                      const vr::HmdMatrix34_t& offset);
    Error ResolveSkeletonPaths(InputComponent_t& component, const char* pchSkeletonPath,
                               const char* pchBasePosePath) const;

    Access_t BeginUpdate(vr::EInputValueType eType, Handle ulComponent);

    // These write a value. Those that tell the listeners or the host give up the lock first.
    Error WriteBoolean(Access_t& access, bool bValue, double flTimeOffset);
    Error WriteScalar(Access_t& access, float flValue, double flTimeOffset);
    Error WritePose(Access_t& access, const vr::HmdMatrix34_t& offset, double flTimeOffset);
    Error WriteSkeleton(Access_t& access);
    Error WriteEyeTracking(Access_t& access, const vr::EyeTrackingData_t& data,
                           double flTimeOffset);
    Error WriteValue(Access_t& access, InputValue_t& value, double flTimeOffset);
    /// pchWhat names what was written: "input".
    Error CheckWrite(const Access_t& access, vr::ETrackedPropertyError eError, const char* pchWhat);

    const InputServices_t& m_services;
    CInputDevices& m_devices;
    CInputSubscriptions& m_subscriptions;
    CAnimResourceManager m_animations;
    std::vector<IInputServerListener*> m_listeners;
    /// By component. A device container that another process cut short refuses a driver's every
    /// update, many times a second, until it is made anew: it is logged once, with its count.
    os::CRepeatedProblems m_writeProblems;
    std::atomic<bool> m_bHadWriteProblems = false; ///< Spares the lookups while none was logged.
};
