#pragma once

#include "tandril/controllerstate.h"
#include "tandril/distortion.h"
#include "tandril/events.h"
#include "tandril/initerror.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <cstdint>

namespace vr {

enum EVRFirmwareError : int32_t {
    VRFirmwareError_None = 0,
    VRFirmwareError_Failed = 2,
};

/// The headset's geometry, the tracked devices with their poses and properties, and events.
///
/// Here and in the other interfaces, an operation that fills a text buffer returns the size that
/// the text needs with its terminator, and writes an empty text into a buffer that is too small.
class IVRSystem {
public:
    /// For one eye.
    virtual void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual HmdMatrix44_t GetProjectionMatrix(EVREye eEye, float flNear, float flFar) = 0;
    /// The tangents of the half angles of the eye's field of view.
    virtual void GetProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                  float* pflBottom) = 0;
    virtual bool ComputeDistortion(EVREye eEye, float flU, float flV,
                                   DistortionCoordinates_t* pCoordinates) = 0;
    /// With `bOutputNdc` the results run from -1 to 1, with y up.
    virtual bool ComputeDistortionBatched(EVREye eEye, EVRDistortionChannel eChannel,
                                          bool bOutputNdc, uint32_t unCount,
                                          const DistortionCoordinate_t* pInput,
                                          DistortionCoordinate_t* pOutput) = 0;
    virtual HmdMatrix34_t GetEyeToHeadTransform(EVREye eEye) = 0;
    virtual bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) = 0;
    /// Always 0.
    virtual int32_t GetLegacyAdapterIndex() = 0;
    virtual void GetDXGIOutputInfo(int32_t* pnAdapterIndex) = 0;
    /// The adapter that drives the headset: its LUID, or for Vulkan the instance's physical device.
    virtual void GetOutputDevice(uint64_t* pulDevice, ETextureType eTextureType,
                                 VkInstance_T* pInstance = nullptr) = 0;
    virtual bool IsDisplayOnDesktop() = 0;
    /// Retired: answers false.
    virtual bool SetDisplayVisibility(bool bVisibleOnDesktop) = 0;

    /// Element n is the pose of device n.
    virtual void GetDeviceToAbsoluteTrackingPose(ETrackingUniverseOrigin eOrigin,
                                                 float flSecondsFromNow,
                                                 TrackedDevicePose_t* pPoses, uint32_t unCount) = 0;
    virtual HmdMatrix34_t GetSeatedZeroPoseToStandingAbsoluteTrackingPose() = 0;
    virtual HmdMatrix34_t GetRawZeroPoseToStandingAbsoluteTrackingPose() = 0;
    /// Ordered by their direction from the reference device. Returns how many there are in all.
    virtual uint32_t GetSortedTrackedDeviceIndicesOfClass(
        ETrackedDeviceClass eClass, TrackedDeviceIndex_t* punDevices, uint32_t unCapacity,
        TrackedDeviceIndex_t unReferenceDevice = k_unTrackedDeviceIndex_Hmd) = 0;
    virtual EDeviceActivityLevel GetTrackedDeviceActivityLevel(TrackedDeviceIndex_t unDevice) = 0;
    /// The pose of a point that is fixed to the device, with that point's velocity.
    virtual void ApplyTransform(TrackedDevicePose_t* pOutput, const TrackedDevicePose_t* pPose,
                                const HmdMatrix34_t* pTransform) = 0;
    virtual TrackedDeviceIndex_t
    GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole eRole) = 0;
    virtual ETrackedControllerRole
    GetControllerRoleForTrackedDeviceIndex(TrackedDeviceIndex_t unDevice) = 0;
    virtual ETrackedDeviceClass GetTrackedDeviceClass(TrackedDeviceIndex_t unDevice) = 0;
    virtual bool IsTrackedDeviceConnected(TrackedDeviceIndex_t unDevice) = 0;

    virtual bool GetBoolTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                              ETrackedDeviceProperty eProperty,
                                              ETrackedPropertyError* peError = nullptr) = 0;
    virtual float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                ETrackedDeviceProperty eProperty,
                                                ETrackedPropertyError* peError = nullptr) = 0;
    virtual int32_t GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                  ETrackedDeviceProperty eProperty,
                                                  ETrackedPropertyError* peError = nullptr) = 0;
    virtual uint64_t GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                    ETrackedDeviceProperty eProperty,
                                                    ETrackedPropertyError* peError = nullptr) = 0;
    virtual HmdMatrix34_t
    GetMatrix34TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                     ETrackedDeviceProperty eProperty,
                                     ETrackedPropertyError* peError = nullptr) = 0;
    /// Returns the size of the value in bytes.
    virtual uint32_t GetArrayTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                   ETrackedDeviceProperty eProperty,
                                                   PropertyTypeTag unTag, void* pBuffer,
                                                   uint32_t unBufferSize,
                                                   ETrackedPropertyError* peError = nullptr) = 0;
    virtual uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                    ETrackedDeviceProperty eProperty,
                                                    char* pchBuffer, uint32_t unBufferSize,
                                                    ETrackedPropertyError* peError = nullptr) = 0;
    virtual const char* GetPropErrorNameFromEnum(ETrackedPropertyError eError) = 0;

    virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) = 0;
    /// Also gives the pose that the event's device had at the time.
    virtual bool PollNextEventWithPose(ETrackingUniverseOrigin eOrigin, VREvent_t* pEvent,
                                       uint32_t unEventSize, TrackedDevicePose_t* pPose) = 0;
    /// Also takes the events of this process's overlays.
    virtual bool PollNextEventWithPoseAndOverlays(ETrackingUniverseOrigin eOrigin,
                                                  VREvent_t* pEvent, uint32_t unEventSize,
                                                  TrackedDevicePose_t* pPose,
                                                  VROverlayHandle_t* pulOverlay) = 0;
    virtual const char* GetEventTypeNameFromEnum(EVREventType eType) = 0;

    virtual HiddenAreaMesh_t
    GetHiddenAreaMesh(EVREye eEye, EHiddenAreaMeshType eType = HiddenAreaMesh_Standard) = 0;
    /// Where the point that the user looks at lies in each eye's image.
    virtual bool ProjectHeadPointToEyes(HmdVector2_t* pvLeft, HmdVector2_t* pvRight) = 0;
    virtual bool ProjectHeadPoint(const HmdMatrix44_t* pProjection, HmdVector2_t* pvPoint) = 0;

    virtual bool GetControllerState(TrackedDeviceIndex_t unDevice, VRControllerState_t* pState,
                                    uint32_t unStateSize) = 0;
    virtual bool GetControllerStateWithPose(ETrackingUniverseOrigin eOrigin,
                                            TrackedDeviceIndex_t unDevice,
                                            VRControllerState_t* pState, uint32_t unStateSize,
                                            TrackedDevicePose_t* pPose) = 0;
    virtual void TriggerHapticPulse(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                    uint16_t usMicroseconds) = 0;
    virtual const char* GetButtonIdNameFromEnum(EVRButtonId eButton) = 0;
    virtual const char* GetControllerAxisTypeNameFromEnum(EVRControllerAxisType eAxisType) = 0;

    /// False while the system itself, or another process, has the input.
    virtual bool IsInputAvailable() = 0;
    virtual bool IsRuntimeDrawingControllers() = 0;
    virtual bool ShouldApplicationPause() = 0;
    virtual bool ShouldApplicationReduceRenderingWork() = 0;

    /// Retired: always fails.
    virtual EVRFirmwareError PerformFirmwareUpdate(TrackedDeviceIndex_t unDevice) = 0;
    /// Answers `VREvent_Quit`, which gains the process more time to exit.
    virtual void AcknowledgeQuit_Exiting() = 0;
    /// The files and folders that a sandboxed application must be able to read, joined by ';'.
    virtual uint32_t GetAppContainerFilePaths(char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual const char* GetRuntimeVersion() = 0;
    /// Once per process. Fails when the runtime is older.
    virtual EVRInitError SetClientSdkVersion(uint32_t unMajor, uint32_t unMinor,
                                             uint32_t unBuild) = 0;

protected:
    ~IVRSystem() = default;
};

inline constexpr char IVRSystem_Version[] = "IVRSystem_026";

} // namespace vr
