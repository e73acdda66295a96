#pragma once

#include "tandril/distortion.h"
#include "tandril/events.h"
#include "tandril/frametiming.h"
#include "tandril/initerror.h"
#include "tandril/internal/systembehaviorflags.h"

#include <cstdint>

namespace vr {

/// What the compositor, and the client's own compositor, overlay and input code, need of the system
/// object beyond `IVRSystem`.
class ISceneMixerSystemInternal {
public:
    /// Declares this process to be the compositor.
    virtual void RegisterAsSceneMixer() = 0;
    virtual uint32_t GetSceneMixerProcessId() = 0;
    virtual void PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t& event) = 0;
    /// To the process with that id, or with 0 to all.
    virtual void PostGlobalEvent(const VREvent_t& event, uint32_t unTargetPid = 0) = 0;
    /// `IVRMCStore::GetMCImage`.
    virtual uint32_t ReadMotionCompensationData(uint32_t* punWidth, uint32_t* punHeight,
                                                uint32_t* punChannels, void* pBuffer,
                                                uint32_t unBufferSize) = 0;
    virtual uint32_t GetTrackingStateWord() = 0;
    virtual void SetVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) = 0;
    /// Why the compositor did not start.
    virtual void SetCompositorStartupError(EVRInitError eError) = 0;
    virtual EVRInitError GetCompositorStartupError() = 0;
    /// The driver's size, before supersampling.
    virtual void GetNativeRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual void SetHeadsetAdapterLuid(uint64_t ulLuid) = 0;

    /// `unFlags` are `ESystemBehaviorFlag`. Returns whether that changed anything.
    virtual bool AddOrRemoveSystemBehaviorFlag(uint32_t unFlags, bool bAdd) = 0;
    /// Whether any of them is set.
    virtual bool HasSystemBehaviorFlag(uint32_t unFlags) = 0;

    virtual void GetDevicePosesRelativeToNow(ETrackingUniverseOrigin eOrigin,
                                             float flSecondsFromNow, TrackedDevicePose_t* pPoses,
                                             uint32_t unCount, bool bAllowOverrides) = 0;
    /// The time is seconds on the common timer; `bAdjust` applies `AdjustPoses`.
    virtual void GetDevicePosesAtTime(ETrackingUniverseOrigin eOrigin, double flTime,
                                      TrackedDevicePose_t* pPoses, uint32_t unCount,
                                      bool bAllowOverrides, bool bAdjust) = 0;
    virtual HmdMatrix33_t GetEyeRotation(EVREye eEye) = 0;
    /// The driver's projection, without eye rotation, field-of-view scale or jitter.
    virtual HmdMatrix44_t GetUnadjustedProjectionMatrix(EVREye eEye, float flNear, float flFar) = 0;
    virtual void GetUnadjustedProjectionRaw(EVREye eEye, float* pflLeft, float* pflRight,
                                            float* pflTop, float* pflBottom) = 0;
    virtual void RegisterInterface(const char* pchVersion, void* pInterface) = 0;
    /// The device's real class, whatever legacy input makes of it.
    virtual ETrackedDeviceClass GetSharedDeviceClass(TrackedDeviceIndex_t unDevice) = 0;

    virtual float GetWorldScaleFactor() = 0;
    /// Applies the world scale and the transforms of legacy input.
    virtual void AdjustPoses(TrackedDevicePose_t* pPoses, uint32_t unCount, float flScale) = 0;
    virtual void AdjustPose(TrackedDeviceIndex_t unDevice, TrackedDevicePose_t* pPose,
                            float flScale) = 0;
    /// For the planes at 0.1 and 1000 metres.
    virtual HmdMatrix44_t GetCachedEyeProjection(EVREye eEye) = 0;
    /// Carries points of one projection's image into another's.
    virtual bool ReprojectVertices(const HmdMatrix44_t& from, const HmdMatrix44_t& to,
                                   uint32_t unCount, const HmdVector2_t* pSource,
                                   HmdVector2_t* pDestination) = 0;

    virtual bool HasNewestFrameTiming() = 0;
    /// Oldest first; the first record's size holds for all. Returns how many were filled.
    virtual uint32_t GetFrameTimings(FrameTiming_t* pTimings, uint32_t unCount) = 0;
    /// Polls with the caller's own cursor.
    virtual bool PollNextOverlayEventWithPose(VREvent_t* pEvent, uint32_t unEventSize,
                                              VROverlayHandle_t ulOverlay, uint32_t* punCursor,
                                              VROverlayHandle_t* pulEventOverlay) = 0;
    /// The point that the user looks at.
    virtual bool GetHeadPointInOrigin(HmdVector3_t* pvPoint, ETrackingUniverseOrigin eOrigin) = 0;
    /// Process id 0 is none.
    virtual void SetInputFocusProcess(uint32_t unInputPid, uint32_t unGamepadPid) = 0;
    /// Freezes the poses that applications get of all devices but the headset.
    virtual void SetDevicePoseOverrides(bool bEnable) = 0;
    virtual bool IsDashboardVisible() = 0;
    virtual bool IsTrackingRecordingActive() = 0;
    virtual uint32_t GetTrackingRecordingPath(char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual void FeedPoseToInput(TrackedDeviceIndex_t unDevice,
                                 const TrackedDevicePose_t& pose) = 0;
    virtual void FeedPosesToInput(const TrackedDevicePose_t* pPoses, uint32_t unCount) = 0;
    virtual bool ProjectHeadPointToEyes(HmdVector2_t* pvLeft, HmdVector2_t* pvRight) = 0;
    virtual bool ProjectHeadPoint(const HmdMatrix44_t* pProjection, HmdVector2_t* pvPoint) = 0;

protected:
    ~ISceneMixerSystemInternal() = default;
};

inline constexpr char ISceneMixerSystemInternal_Version[] = "ISceneMixerSystemInternal_XXX";

/// As an overlay to poll: every overlay of this process.
inline constexpr VROverlayHandle_t k_ulOwnOverlays = 0xAAAAAAAA00000080;

} // namespace vr
