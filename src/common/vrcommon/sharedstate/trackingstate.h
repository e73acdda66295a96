#pragma once

#include "tandril/controllerstate.h"
#include "tandril/initerror.h"
#include "tandril/internal/trackingrecords.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/sharedcheckedword.h"

#include <array>
#include <atomic>

using vr::PoseSample_t;

/// Whether every number of the sample is finite and each of its rotations a unit quaternion, as
/// the server publishes them: another process may have written anything over them.
bool IsSoundPoseSample(const PoseSample_t& sample);

/// Copies of the published records in the block, which readers may trust whatever other processes
/// left in their bools. A sample that is not sound reads as not valid.
inline PoseSample_t ReadShared(const PoseSample_t& sample) {
    PoseSample_t copy =
        CopySharedRecord(sample, &PoseSample_t::bPoseValid, &PoseSample_t::bWillDriftInYaw,
                         &PoseSample_t::bApplyHeadModel);
    copy.bPoseValid = copy.bPoseValid && IsSoundPoseSample(copy);
    return copy;
}
inline vr::EyeGazeSample_t ReadShared(const vr::EyeGazeSample_t& gaze) {
    return CopySharedRecord(gaze, &vr::EyeGazeSample_t::bValid, &vr::EyeGazeSample_t::bBlinking,
                            &vr::EyeGazeSample_t::bHasGazePoint);
}

template <class T>
using PerDevice_t = std::array<T, vr::k_unMaxTrackedDeviceCount>;

/// In pixels.
struct DisplayRect_t {
    int32_t nX;
    int32_t nY;
    uint32_t unWidth;
    uint32_t unHeight;
};

/// The tangents of the angles from an eye's axis to the edges of its view.
struct ProjectionTangents_t {
    float flLeft;
    float flRight;
    float flTop;
    float flBottom;
};

struct EyeDisplay_t {
    DisplayRect_t viewport;
    ProjectionTangents_t projection;
    vr::HmdMatrix34_t eyeToHead;
    /// Of a canted display whose eyeToHead is kept parallel; otherwise the identity.
    vr::HmdMatrix33_t rotation;
};

struct TrackedDeviceRecord_t {
    std::array<std::byte, 64> reserved;
    vr::ETrackedDeviceClass eClass;
    SharedFlag_t bConnected;
    SharedFlag_t bPredictionOff; ///< The device's poses are never extrapolated.
};
static_assert(offsetof(TrackedDeviceRecord_t, bConnected) == 68 &&
              offsetof(TrackedDeviceRecord_t, bPredictionOff) == 69);

struct ControllerSample_t {
    vr::VRControllerState_t state;
    int64_t nTicks;
};

/// The headset's last vertical blank, and where its display is.
struct DisplayStatus_t {
    int64_t nVsyncTicks;
    uint64_t ulVsyncCounter;
    SharedFlag_t bOnDesktop;
    SharedFlag_t bRealDisplay;
    SharedFlag_t bDisplayRedirected;
    SharedFlag_t bVsyncValid;
    uint64_t ulAdapterLuid;
    int32_t nOutputIndex; ///< -1 while not known.
};
static_assert(offsetof(DisplayStatus_t, bOnDesktop) == 16 &&
              offsetof(DisplayStatus_t, bVsyncValid) == 19);

/// What the server publishes of devices and the headset's display. Clients write the few fields
/// that say so. Ticks are absolute.
struct TrackingState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_TrackingState", "VR_SharedMutex"};
    static constexpr uint32_t k_unHistoryLength = 20;
    static constexpr uint32_t k_unFutureLength = 25;
    static constexpr uint32_t k_unEyeGazeLength = 20;

    /// The system behaviour flags, also for a reader that does not hold the block's lock: any
    /// process may be changing them. A word that another process wrote over reads as none.
    uint32_t SystemBehaviorFlags() const { return systemBehaviorFlags.Load(); }
    /// Under the block's lock, since a change reads the flags first.
    void SetSystemBehaviorFlags(uint32_t unFlags) { systemBehaviorFlags.Store(unFlags); }

    /// The process that the compositor gives the input to, 0 for none, also for a reader that
    /// does not hold the block's lock. One that another process wrote over reads as none.
    uint32_t InputFocusProcessId() const { return inputFocusProcess.Load(); }
    void SetInputFocusProcessId(uint32_t unProcessId) { inputFocusProcess.Store(unProcessId); }

    /// Whether a seated or standing zero pose reset waits, also for a reader that does not hold
    /// the block's lock.
    bool IsZeroResetRequested(bool bSeated) const {
        return std::atomic_ref(const_cast<TrackingState_t*>(this)->ZeroResetRequest(bSeated))
                   .load() != 0;
    }
    /// Under the block's lock, as is taking a request.
    void SetZeroResetRequested(bool bSeated, bool bRequested) {
        std::atomic_ref(ZeroResetRequest(bSeated)).store(bRequested);
    }
    bool TakeZeroResetRequest(bool bSeated) {
        return std::atomic_ref(ZeroResetRequest(bSeated)).exchange(0) != 0;
    }
    uint8_t& ZeroResetRequest(bool bSeated) {
        return (bSeated ? bSeatedResetRequested : bStandingResetRequested).ubValue;
    }

    /// Non-zero at the number of each capability that is supported.
    using Capabilities_t = std::array<uint8_t, 64>;

    /// Every process starts its timer with this, so that seconds since the start agree.
    int64_t nTimerStartTicks;
    uint32_t unDisplayedSystemState; ///< What the status application shows; written by it.
    vr::EVRInitError eHmdError;
    vr::EVRInitError eCompositorStartupError; ///< Written by the compositor.

    SharedFlag_t bCapabilitiesExchanged; ///< With the store client.
    Capabilities_t storeCapabilities;
    Capabilities_t mutualCapabilities;

    /// Shows the headset's picture in a desktop window at the position below.
    alignas(4) SharedFlag_t bDisplayDebug;
    int32_t nDisplayDebugX;
    int32_t nDisplayDebugY;
    DisplayRect_t windowBounds;
    uint32_t unRecommendedWidth; ///< Of a render target, before any supersampling.
    uint32_t unRecommendedHeight;
    std::array<EyeDisplay_t, 2> eyes;

    PerDevice_t<TrackedDeviceRecord_t> devices;
    PerDevice_t<PoseSample_t> currentSamples;
    /// What readers get in place of the real poses while SystemBehaviorFlag_HoldPoses is set.
    PerDevice_t<PoseSample_t> heldSamples;
    PerDevice_t<ControllerSample_t> controllers;

    DisplayStatus_t display; ///< The compositor writes it too.
    /// vr::ESystemBehaviorFlag bits; written by any process.
    SharedCheckedWord_t systemBehaviorFlags;
    uint64_t ulServerStatus; ///< Passed from the server to the compositor uninterpreted.

    // Written by the compositor; 0 for none.
    SharedCheckedWord_t inputFocusProcess;
    uint32_t unGamepadFocusProcessId;
    uint32_t unLastGamepadFocusProcessId; ///< The last that was not 0.

    vr::TrackedDeviceIndex_t unLeftHandDevice;
    vr::TrackedDeviceIndex_t unRightHandDevice;
    std::array<std::byte, 16> reserved;

    // Set by any client. The next to read a usable headset pose does the reset and clears it.
    SharedFlag_t bSeatedResetRequested;
    SharedFlag_t bStandingResetRequested;

    /// The transforms that the compositor's scene graphs send, kept here so that they outlive a
    /// compositor.
    vr::StampedTransforms_t sceneResult;
    /// The transforms that a streaming driver receives for the scene graphs.
    vr::StampedTransforms_t remoteTransforms;
    uint32_t unCompositorProcessId; ///< Written by the compositor.

    /// Rings; a device's next sample goes to its count modulo the length.
    PerDevice_t<std::array<PoseSample_t, k_unHistoryLength>> history;
    PerDevice_t<uint32_t> historyCounts;

    std::array<vr::EyeGazeSample_t, k_unEyeGazeLength> eyeGazes;
    uint32_t unNewestEyeGaze;
    uint32_t unEyeGazeCount; ///< How many were ever pushed.

    /// While set, only the headset's held sample follows its current one.
    SharedFlag_t bHoldSamples;
    SharedFlag_t bRecording;
    std::array<char, 1024> recordingPath;

    /// Predicted samples in order of time, up to the first that is not valid.
    PerDevice_t<std::array<PoseSample_t, k_unFutureLength>> futureSamples;

    /// The server's set-up of the block: no devices, no headset and no controller roles.
    void Reset(int64_t nStartTicks);

    /// Makes the sample the device's current one and adds it to its history. The device keeps its
    /// activity level. Does nothing for an index out of range.
    void PublishSample(vr::TrackedDeviceIndex_t unDevice, PoseSample_t sample);

    void PushEyeGaze(const vr::EyeGazeSample_t& gaze);
    vr::EyeGazeSample_t GetNewestEyeGaze() const;
};

static_assert(offsetof(TrackingState_t, eCompositorStartupError) == 16);
static_assert(offsetof(TrackingState_t, bCapabilitiesExchanged) == 20);
static_assert(offsetof(TrackingState_t, mutualCapabilities) == 85);
static_assert(offsetof(TrackingState_t, bDisplayDebug) == 152);
static_assert(offsetof(TrackingState_t, windowBounds) == 164);
static_assert(offsetof(TrackingState_t, eyes) == 188);
static_assert(offsetof(TrackingState_t, devices) == 420);
static_assert(offsetof(TrackingState_t, currentSamples) == 5032);
static_assert(offsetof(TrackingState_t, heldSamples) == 23976);
static_assert(offsetof(TrackingState_t, controllers) == 42920);
static_assert(offsetof(TrackingState_t, display) == 47528);
static_assert(offsetof(TrackingState_t, display.ulAdapterLuid) == 47552);
static_assert(offsetof(TrackingState_t, systemBehaviorFlags) == 47568);
static_assert(offsetof(TrackingState_t, inputFocusProcess) == 47584);
static_assert(offsetof(TrackingState_t, unLeftHandDevice) == 47600);
static_assert(offsetof(TrackingState_t, bSeatedResetRequested) == 47624);
static_assert(offsetof(TrackingState_t, bStandingResetRequested) == 47625);
static_assert(offsetof(TrackingState_t, sceneResult) == 47632);
static_assert(offsetof(TrackingState_t, unCompositorProcessId) == 47872);
static_assert(offsetof(TrackingState_t, history) == 47880);
static_assert(offsetof(TrackingState_t, historyCounts) == 426760);
static_assert(offsetof(TrackingState_t, eyeGazes) == 427016);
static_assert(offsetof(TrackingState_t, bHoldSamples) == 428464);
static_assert(offsetof(TrackingState_t, bRecording) == 428465);
static_assert(offsetof(TrackingState_t, futureSamples) == 429496);
static_assert(sizeof(TrackingState_t) == 903096);
