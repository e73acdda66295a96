#pragma once

#include "appcore/system/headsetadapter.h"
#include "appcore/system/hiddenareameshes.h"
#include "appcore/system/systemcontrollers.h"
#include "appcore/system/systemevents.h"
#include "tandril/extendeddisplay.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/properties/mcstore.h"

namespace vr {

/// The process's view of the headset, the devices and the system's events. Nearly every answer
/// comes from shared memory. Between Init and Cleanup any thread may call; at other times, and in
/// watchdog mode, it answers as a system without devices.
class CVRSystemLatest final : public IVRSystem,
                              public ISceneMixerSystemInternal,
                              public IVRExtendedDisplay {
public:
    CVRSystemLatest(CAppCore& connection, IVRProperties& properties, IAppCoreInternal& core)
        : m_context(connection, core), m_mcStore(properties) {}

    /// Call once the connection, the settings and the play area are up, or in watchdog mode.
    bool Init();
    void Cleanup();

    /// Fill them in before other threads call.
    SystemPeers_t& GetPeers() { return m_context.peers; }

    // For the library's other clients.
    void QueueLocalEvent(const VREvent_t& event) { m_events.QueueLocalEvent(event); }
    void PostDriverEvent(const VREvent_t& event, int32_t nDriver) {
        m_events.PostDriverEvent(event, nDriver);
    }
    bool IsSystemButtonSentToAll() const { return m_context.IsSystemButtonSentToAll(); }
    /// Each overlay has a cursor of its own. k_ulOwnOverlays uses the application's.
    bool PollOverlayEvent(ETrackingUniverseOrigin eOrigin, VROverlayHandle_t ulOverlay,
                          VREvent_t* pEvent, uint32_t unEventSize, TrackedDevicePose_t* pPose,
                          VROverlayHandle_t* pulEventOverlay);
    void AddOverlayToDestroyOnClose(VROverlayHandle_t ulOverlay);
    void RemoveOverlayFromDestroyOnClose(VROverlayHandle_t ulOverlay) {
        TakeOverlayFromDestroyOnClose(ulOverlay);
    }
    /// Whether it was listed.
    bool TakeOverlayFromDestroyOnClose(VROverlayHandle_t ulOverlay);

    // The display.
    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override {
        m_display.GetRecommendedRenderTargetSize(punWidth, punHeight);
    }
    void GetNativeRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override {
        m_display.GetNativeRenderTargetSize(punWidth, punHeight);
    }
    HmdMatrix44_t GetProjectionMatrix(EVREye eEye, float flNear, float flFar) override {
        return BuildProjectionMatrix(m_display.GetProjectionRaw(eEye), flNear, flFar);
    }
    HmdMatrix44_t GetUnadjustedProjectionMatrix(EVREye eEye, float flNear, float flFar) override {
        return BuildProjectionMatrix(m_display.GetEye(eEye).projection, flNear, flFar);
    }
    void GetProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                          float* pflBottom) override;
    void GetUnadjustedProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                    float* pflBottom) override;
    HmdMatrix44_t GetCachedEyeProjection(EVREye eEye) override {
        return m_display.GetCachedEyeProjection(eEye);
    }
    HmdMatrix33_t GetEyeRotation(EVREye eEye) override { return m_display.GetEye(eEye).rotation; }
    HmdMatrix34_t GetEyeToHeadTransform(EVREye eEye) override;
    bool ComputeDistortion(EVREye eEye, float flU, float flV,
                           DistortionCoordinates_t* pCoordinates) override {
        return m_display.ComputeDistortion(eEye, flU, flV, pCoordinates);
    }
    bool ComputeDistortionBatched(EVREye eEye, EVRDistortionChannel eChannel, bool bOutputNdc,
                                  uint32_t unCount, const DistortionCoordinate_t* pInput,
                                  DistortionCoordinate_t* pOutput) override {
        return m_display.ComputeDistortionBatched(eEye, eChannel, bOutputNdc, unCount, pInput,
                                                  pOutput);
    }
    HiddenAreaMesh_t GetHiddenAreaMesh(EVREye eEye, EHiddenAreaMeshType eType) override {
        return m_hiddenAreas.Get(eEye, eType);
    }
    bool ReprojectVertices(const HmdMatrix44_t& from, const HmdMatrix44_t& to, uint32_t unCount,
                           const HmdVector2_t* pSource, HmdVector2_t* pDestination) override {
        return ::ReprojectVertices(from, to, unCount, pSource, pDestination);
    }
    bool ProjectHeadPointToEyes(HmdVector2_t* pvLeft, HmdVector2_t* pvRight) override;
    bool ProjectHeadPoint(const HmdMatrix44_t* pProjection, HmdVector2_t* pvPoint) override {
        return pProjection && m_display.ProjectHeadPoint(*pProjection, pvPoint);
    }
    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) override {
        return m_display.GetTimeSinceLastVsync(pflSeconds, pulFrameCounter);
    }
    void SetVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) override {
        m_display.SetVsyncTiming(flSecondsSinceVsync, ulFrameCounter);
    }
    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override {
        m_display.GetWindowBounds(pnX, pnY, punWidth, punHeight);
    }
    void GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override {
        m_display.GetEyeOutputViewport(eEye, punX, punY, punWidth, punHeight);
    }
    uint32_t ReadMotionCompensationData(uint32_t* punWidth, uint32_t* punHeight,
                                        uint32_t* punChannels, void* pBuffer,
                                        uint32_t unBufferSize) override {
        return m_mcStore.GetMCImage(punWidth, punHeight, punChannels, pBuffer, unBufferSize,
                                    nullptr);
    }

    // Its graphics adapter.
    int32_t GetLegacyAdapterIndex() override { return 0; }
    void GetDXGIOutputInfo(int32_t* pnAdapterIndex) override {
        GetDXGIOutputInfo(pnAdapterIndex, nullptr);
    }
    void GetDXGIOutputInfo(int32_t* pnAdapterIndex, int32_t* pnOutputIndex) override {
        m_adapter.GetDXGIOutputInfo(pnAdapterIndex, pnOutputIndex);
    }
    void GetOutputDevice(uint64_t* pulDevice, ETextureType eTextureType,
                         VkInstance_T* pInstance) override {
        StoreIfWanted(pulDevice, m_adapter.GetOutputDevice(eTextureType, pInstance));
    }
    void SetHeadsetAdapterLuid(uint64_t ulLuid) override {
        m_context.LockTracking()->display.ulAdapterLuid = ulLuid;
    }
    bool IsDisplayOnDesktop() override { return m_adapter.IsDisplayOnDesktop(); }
    bool SetDisplayVisibility(bool) override { return false; }

    // Poses.
    void GetDeviceToAbsoluteTrackingPose(ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                                         TrackedDevicePose_t* pPoses, uint32_t unCount) override {
        GetDevicePosesRelativeToNow(eOrigin, flSecondsFromNow, pPoses, unCount,
                                    m_context.bPoseOverridesAllowed);
    }
    void GetDevicePosesRelativeToNow(ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                                     TrackedDevicePose_t* pPoses, uint32_t unCount,
                                     bool bAllowOverrides) override;
    void GetDevicePosesAtTime(ETrackingUniverseOrigin eOrigin, double flTime,
                              TrackedDevicePose_t* pPoses, uint32_t unCount, bool bAllowOverrides,
                              bool bAdjust) override;
    HmdMatrix34_t GetSeatedZeroPoseToStandingAbsoluteTrackingPose() override {
        return m_poses.GetSeatedZeroPoseToStanding();
    }
    HmdMatrix34_t GetRawZeroPoseToStandingAbsoluteTrackingPose() override {
        return m_poses.GetRawZeroPoseToStanding();
    }
    void ApplyTransform(TrackedDevicePose_t* pOutput, const TrackedDevicePose_t* pPose,
                        const HmdMatrix34_t* pTransform) override;
    float GetWorldScaleFactor() override { return m_poses.GetWorldScaleFactor(); }
    void AdjustPoses(TrackedDevicePose_t* pPoses, uint32_t unCount, float flScale) override;
    void AdjustPose(TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose,
                    float flScale) override;
    void FeedPoseToInput(TrackedDeviceIndex_t unDevice, const TrackedDevicePose_t& pose) override {
        m_poses.FeedPosesToInput(unDevice, {&pose, 1});
    }
    void FeedPosesToInput(const TrackedDevicePose_t* pPoses, uint32_t unCount) override;
    bool GetHeadPointInOrigin(HmdVector3_t* pvPoint, ETrackingUniverseOrigin eOrigin) override {
        return m_poses.GetHeadPointInOrigin(pvPoint, eOrigin);
    }
    void SetDevicePoseOverrides(bool bEnable) override { m_poses.SetDevicePoseOverrides(bEnable); }

    // Devices and their properties.
    uint32_t GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass eClass,
                                                  TrackedDeviceIndex_t* punDevices,
                                                  uint32_t unCapacity,
                                                  TrackedDeviceIndex_t unReferenceDevice) override;
    EDeviceActivityLevel GetTrackedDeviceActivityLevel(TrackedDeviceIndex_t unDevice) override {
        return m_devices.GetActivityLevel(unDevice);
    }
    TrackedDeviceIndex_t
    GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole eRole) override {
        return m_devices.GetIndexForRole(eRole);
    }
    ETrackedControllerRole
    GetControllerRoleForTrackedDeviceIndex(TrackedDeviceIndex_t unDevice) override {
        return m_devices.GetRole(unDevice);
    }
    ETrackedDeviceClass GetTrackedDeviceClass(TrackedDeviceIndex_t unDevice) override {
        return m_devices.GetClass(unDevice);
    }
    ETrackedDeviceClass GetSharedDeviceClass(TrackedDeviceIndex_t unDevice) override {
        return m_devices.GetSharedClass(unDevice);
    }
    bool IsTrackedDeviceConnected(TrackedDeviceIndex_t unDevice) override {
        return m_devices.IsConnected(unDevice);
    }
    bool GetBoolTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                      ETrackedDeviceProperty eProperty,
                                      ETrackedPropertyError* peError) override {
        return m_devices.GetProperty<bool>(unDevice, eProperty, peError).value_or(false);
    }
    float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                        ETrackedDeviceProperty eProperty,
                                        ETrackedPropertyError* peError) override {
        return m_devices.GetProperty<float>(unDevice, eProperty, peError).value_or(0);
    }
    int32_t GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                          ETrackedDeviceProperty eProperty,
                                          ETrackedPropertyError* peError) override {
        return m_devices.GetProperty<int32_t>(unDevice, eProperty, peError).value_or(0);
    }
    uint64_t GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                            ETrackedDeviceProperty eProperty,
                                            ETrackedPropertyError* peError) override;
    HmdMatrix34_t GetMatrix34TrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                                   ETrackedDeviceProperty eProperty,
                                                   ETrackedPropertyError* peError) override;
    uint32_t GetArrayTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                           ETrackedDeviceProperty eProperty, PropertyTypeTag unTag,
                                           void* pBuffer, uint32_t unBufferSize,
                                           ETrackedPropertyError* peError) override;
    uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t unDevice,
                                            ETrackedDeviceProperty eProperty, char* pchBuffer,
                                            uint32_t unBufferSize,
                                            ETrackedPropertyError* peError) override;
    const char* GetPropErrorNameFromEnum(ETrackedPropertyError eError) override;
    EVRFirmwareError PerformFirmwareUpdate(TrackedDeviceIndex_t) override {
        return VRFirmwareError_Failed;
    }

    // Controllers.
    bool GetControllerState(TrackedDeviceIndex_t unDevice, VRControllerState_t* pState,
                            uint32_t unStateSize) override {
        return GetControllerStateWithPose(TrackingUniverseSeated, unDevice, pState, unStateSize,
                                          nullptr);
    }
    bool GetControllerStateWithPose(ETrackingUniverseOrigin eOrigin, TrackedDeviceIndex_t unDevice,
                                    VRControllerState_t* pState, uint32_t unStateSize,
                                    TrackedDevicePose_t* pPose) override {
        return m_controllers.GetControllerStateInternal(eOrigin, unDevice, pState, unStateSize,
                                                        pPose);
    }
    void TriggerHapticPulse(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                            uint16_t usMicroseconds) override {
        m_controllers.TriggerHapticPulse(unDevice, unAxis, usMicroseconds);
    }
    const char* GetButtonIdNameFromEnum(EVRButtonId eButton) override;
    const char* GetControllerAxisTypeNameFromEnum(EVRControllerAxisType eAxisType) override;

    // Events.
    bool PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) override {
        return m_events.PollEventOrQuit({pEvent, unEventSize});
    }
    bool PollNextEventWithPose(ETrackingUniverseOrigin eOrigin, VREvent_t* pEvent,
                               uint32_t unEventSize, TrackedDevicePose_t* pPose) override;
    bool PollNextEventWithPoseAndOverlays(ETrackingUniverseOrigin eOrigin, VREvent_t* pEvent,
                                          uint32_t unEventSize, TrackedDevicePose_t* pPose,
                                          VROverlayHandle_t* pulOverlay) override;
    bool PollNextOverlayEventWithPose(VREvent_t* pEvent, uint32_t unEventSize,
                                      VROverlayHandle_t ulOverlay, uint32_t* punCursor,
                                      VROverlayHandle_t* pulEventOverlay) override;
    const char* GetEventTypeNameFromEnum(EVREventType eType) override;
    void PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t& event) override {
        m_events.PostOverlayEvent(ulOverlay, event);
    }
    void PostGlobalEvent(const VREvent_t& event, uint32_t unTargetPid) override {
        m_events.PostGlobalEvent(event, unTargetPid);
    }
    void AcknowledgeQuit_Exiting() override { m_events.AcknowledgeQuit(); }

    // What the system is doing.
    bool AddOrRemoveSystemBehaviorFlag(uint32_t unFlags, bool bAdd) override {
        return m_events.AddOrRemoveSystemBehaviorFlag(unFlags, bAdd);
    }
    bool HasSystemBehaviorFlag(uint32_t unFlags) override {
        return m_context.PeekTracking().SystemBehaviorFlags() & unFlags;
    }
    bool IsInputAvailable() override { return m_context.IsInputAvailable(); }
    bool IsRuntimeDrawingControllers() override;
    bool ShouldApplicationPause() override;
    bool ShouldApplicationReduceRenderingWork() override { return ShouldApplicationPause(); }
    void SetInputFocusProcess(uint32_t unInputPid, uint32_t unGamepadPid) override;
    bool IsDashboardVisible() override;
    uint32_t GetTrackingStateWord() override {
        return static_cast<uint32_t>(m_context.PeekTracking().ulServerStatus);
    }
    bool IsTrackingRecordingActive() override { return m_context.PeekTracking().bRecording; }
    uint32_t GetTrackingRecordingPath(char* pchBuffer, uint32_t unBufferSize) override;

    // The compositor.
    void RegisterAsSceneMixer() override;
    uint32_t GetSceneMixerProcessId() override {
        return m_context.PeekTracking().unCompositorProcessId;
    }
    void SetCompositorStartupError(EVRInitError eError) override {
        m_context.LockTracking()->eCompositorStartupError = eError;
    }
    EVRInitError GetCompositorStartupError() override {
        return m_context.PeekTracking().eCompositorStartupError;
    }
    bool HasNewestFrameTiming() override;
    uint32_t GetFrameTimings(FrameTiming_t* pTimings, uint32_t unCount) override;

    // The runtime.
    void RegisterInterface(const char* pchVersion, void* pInterface) override;
    uint32_t GetAppContainerFilePaths(char* pchBuffer, uint32_t unBufferSize) override;
    const char* GetRuntimeVersion() override;
    EVRInitError SetClientSdkVersion(uint32_t unMajor, uint32_t unMinor,
                                     uint32_t unBuild) override {
        return m_context.core.SetClientSdkVersion({unMajor, unMinor, unBuild});
    }

private:
    SystemContext_t m_context;
    CMCStore m_mcStore;
    CSystemDevices m_devices{m_context};
    CSystemDisplay m_display{m_context};
    CHeadsetAdapter m_adapter{m_context, m_devices};
    CHiddenAreaMeshes m_hiddenAreas{m_context, m_display};
    CSystemPoses m_poses{m_context};
    CSystemControllers m_controllers{m_context, m_poses};
    CSystemEvents m_events{m_context, m_poses};

    std::mutex m_destroyOnCloseMutex;
    std::set<VROverlayHandle_t> m_overlaysToDestroyOnClose;
};

} // namespace vr
