#pragma once

#include "tandril/headsetview.h"
#include "tandril/textures.h"
#include "vrcommon/perfstats/frametimingrings.h"
#include "vrcommon/sharedstate/scenetextureindex.h"
#include "vrcommon/sharedstate/sharedpose.h"
#include "vrcommon/sharedstate/trackingstate.h"

#include <atomic>
#include <optional>

// Times are seconds since the timer's start. Arrays of two are by eye, unless they say otherwise.

template <class T>
using PerEye_t = std::array<T, 2>;

/// The scene application's newest textures, which it writes with each submit.
struct EyeSubmissions_t {
    PerEye_t<vr::SharedTextureSet_t> textureSets;
    PerEye_t<vr::EColorSpace> colorSpaces;
    PerEye_t<vr::VRTextureBounds_t> bounds;
    PerEye_t<vr::HmdMatrix44_t> projections; ///< Those of the depth textures.
    PerEye_t<vr::EVRSubmitFlags> submitFlags;
    PerEye_t<SharedFlag_t> extraFlags; ///< Of vr::TextureWithExtendedValues_t.
    PerEye_t<double> predictedDisplayTimes;

    /// No textures, full bounds and identity projections.
    void Reset();
};
static_assert(sizeof(EyeSubmissions_t) == 312);

/// One submitted frame, from the application to the compositor.
struct SubmissionSlot_t {
    SharedFlag_t bConsumed; ///< Set by the compositor when it takes the slot.
    uint32_t unFrameId;
    uint32_t unGpuTimingFrameId; ///< The earlier frame that the GPU times are of; 0 for none.
    uint32_t unSubmitVsyncId;
    uint32_t unPredictedVsyncId;
    uint32_t unGpuTimingReference;
    uint64_t ulPresentFenceValue; ///< The frame is ordered behind the fence passing this.

    float flPreSubmitGpuMs;
    float flPostSubmitGpuMs;
    float flClientFrameIntervalMs;
    float flSubmitMs;

    double flWaitGetPosesCalledTime;
    double flNewFrameReadyTime;
    double flNewPosesReadyTime;
    double flReferenceTime; ///< What the frame's timing record counts those three from.

    PerEye_t<vr::TrackedDevicePose_t> renderPoses;
    PerEye_t<vr::SharedTextureHandle_t> textures;
    PerEye_t<vr::EColorSpace> colorSpaces;
    PerEye_t<vr::VRTextureBounds_t> bounds;
    PerEye_t<uint32_t> textureIndices;
};
static_assert(offsetof(SubmissionSlot_t, bConsumed) == 0);
static_assert(offsetof(SubmissionSlot_t, renderPoses) == 80 && sizeof(SubmissionSlot_t) == 304);

/// A copy of a slot that its readers may trust.
SubmissionSlot_t ReadShared(const SubmissionSlot_t& slot);

enum ECompositorStateFlag : uint8_t {
    CompositorState_FrameSlotsInUse = 0x01, ///< The compositor runs its asynchronous cycle.
    CompositorState_DirectMode = 0x02,      ///< The headset's display is not on the desktop.
    CompositorState_OutputActive = 0x04,
    CompositorState_NewFrame = 0x08,           ///< Set by the client, cleared by the compositor.
    CompositorState_SceneFocusCaptured = 0x10, ///< Likewise.
    CompositorState_SceneStarting = 0x20,
    CompositorState_SceneLoading = 0x40,
    CompositorState_RenderingSuspended = 0x80, ///< By the process that the block names.
};

enum ECompositorModeFlag : uint8_t {
    CompositorMode_MotionSmoothingActive = 0x01,
    CompositorMode_MotionSmoothingSupported = 0x02,
    CompositorMode_SceneUnresponsive = 0x08,
    CompositorMode_ForceSceneTextureIndexZero = 0x10,
    /// Carries nothing. The asynchronous cycle writes it as 0 with each frame, and the synchronous
    /// one clears it with the frame slots' mark when it takes over from the asynchronous one.
    CompositorMode_Reserved = 0x20,
    CompositorMode_LegacyFrameSubmission = 0x40,
};

/// What the headset shows, by how well it is tracked.
enum class EDisplayLockMode : uint32_t {
    Tracking = 0,
    TrackingLost = 1,
    OutputInactive = 2,
    WorkstationLocked = 3,
    RotationOnly = 4,
};

struct HeadsetViewSettings_t {
    static constexpr uint32_t k_unMaxWidth = 3840;
    static constexpr uint32_t k_unMaxHeight = 2160;

    vr::EHeadsetViewMode eMode;
    uint32_t unWidth;
    uint32_t unHeight;
    float flBlendStart;
    float flBlendEnd;
    SharedFlag_t bCropped;
};
static_assert(offsetof(HeadsetViewSettings_t, bCropped) == 20 &&
              sizeof(HeadsetViewSettings_t) == 24);

/// How a frame was presented that its application had marked with a value of its own.
struct FocusTimingRecord_t {
    uint32_t unCounter; ///< The ring's counter when this was written.
    uint32_t unFrameId;
    uint64_t ulUserData;
    float flCompositorCpuMs;
    float flCompositorGpuMs;
    double flPresentTime;
    double flPhotonTime;
    SharedFlag_t bMotionSmoothing;
    uint32_t unVsyncsSinceLastPresent;
};
static_assert(offsetof(FocusTimingRecord_t, bMotionSmoothing) == 40 &&
              sizeof(FocusTimingRecord_t) == 48);

/// A set of textures that the compositor reads in place, published by an application.
struct TextureSetInfo_t {
    static constexpr uint32_t k_unMaxTextures = 16;

    uint32_t unProcessId;
    uint32_t unIndex; ///< Of the submitted texture.
    std::array<vr::SharedTextureHandle_t, k_unMaxTextures> textures;
    SceneTextureIndexConstantBuffer_t textureIndex; ///< In place of the buffer on the GPU.
};

/// What the compositor and its clients exchange in each frame. The compositor writes what says
/// nothing else.
struct CompositorSharedState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_CompositorState", "VR_CompositorMutex"};

    static constexpr int32_t k_nSingleFrameStepping = -1; ///< As nPoseWaitTimeoutMs.
    static constexpr int32_t k_nDefaultPoseWaitTimeoutMs = 100;
    static constexpr uint64_t k_ulAdapterNotFound = ~uint64_t{0};

    void SetDisplayLockMode(EDisplayLockMode eMode) {
        std::atomic_ref(eDisplayLockMode).store(eMode);
    }

    EyeSubmissions_t eyeSubmit;
    /// From an output that shows the application's textures directly.
    PerEye_t<uint32_t> lastValidTextureIndices;

    // Written by the client with each submit, but for the frame information buffer.
    vr::SharedTextureHandle_t ulSyncTexture; ///< The compositor takes and clears it.
    vr::SharedTextureHandle_t ulTextureIndexBuffer;
    vr::SharedTextureHandle_t ulFrameInfoBuffer;
    std::array<uint64_t, 2> queryHandles; ///< Cleared with the sync texture.
    uint64_t ulSubmitFence;
    uint64_t ulSubmitFenceValue;
    uint64_t ulReserved;

    vr::SharedTextureHandle_t ulPresentFence; ///< Signalled once in each frame; 0 for none.
    uint64_t ulPresentFenceTarget;            ///< The next value to signal.
    uint64_t ulPresentFenceSignalled;
    double flOpaqueFadeEndTime;

    /// The client fills them in turn; the compositor takes the older one first.
    std::array<SubmissionSlot_t, 2> submitSlots;
    uint32_t unSubmitSlotIndex; ///< Of the one written last.
    uint32_t unNextFrameId;     ///< Whoever starts a frame takes and raises it.

    // Process ids; 0 for none.
    uint32_t unSceneFocusProcessId; ///< Written by the client that captures the focus,
    uint32_t unSceneFocusAppId;     ///< with its id in the store.
    uint32_t unFadeGridProcessId;   ///< The last to fade the grid in or out.
    uint32_t unSuspendingProcessId; ///< Written by the client that suspends rendering.
    uint32_t unLastFrameProcessId;

    int32_t nPoseWaitTimeoutMs;
    uint32_t unPresentedVsyncId; ///< Render poses are for this one plus unFramesPredicted.
    uint32_t unCurrentVsyncId;

    // Of the application's frame that was presented last.
    uint32_t unPresentedFrameId;
    uint32_t unPresentedFrameTime;
    uint32_t unVsyncsSincePresentedFrame;

    uint32_t unForcedThrottleFrames;
    uint32_t unFramesPredicted; ///< Beyond the next.
    uint32_t unFramesThrottled;
    uint32_t unOverlayVsyncIndex; ///< Which of the two overlay events the next vsync sets.
    uint32_t unReserved;
    uint8_t unStateFlags; ///< ECompositorStateFlag; clients write them too.
    uint8_t unModeFlags;  ///< ECompositorModeFlag.
    std::array<std::byte, 14> reserved;

    PerEye_t<vr::SharedTextureHandle_t> mirrorTextures;
    PerEye_t<uint32_t> mirrorTextureOpenCounts; ///< Counted by clients.

    // Written by clients: the system's own, and the scene application.
    HeadsetViewSettings_t systemHeadsetView;
    HeadsetViewSettings_t sceneHeadsetView;
    uint32_t unHeadsetViewOverrideProcessId;

    // The process that asks for each; it counts while that process has the scene focus.
    uint32_t unForceInterleavedOnProcessId;
    uint32_t unForceInterleavedOffProcessId;
    uint32_t unForceAlwaysOnReprojectionProcessId;
    uint32_t unDisableReprojectionProcessId;

    uint32_t unDebugCounter;
    uint32_t unSwapTextureSetVersion;
    float flFrameInterval;
    float flPhotonDelay; ///< From a vsync to the middle of the display's light.
    double flVsyncTime;  ///< Of unCurrentVsyncId.

    FrameTimingRings_t frameTimings;

    // Of the application with the scene focus, and cleared when that changes hands.
    std::array<FocusTimingRecord_t, 256> focusTimingHistory;
    uint32_t unFocusTimingHistoryCounter; ///< Raised before each write; its low byte is the index.
    vr::CumulativeStats_t stats;

    /// Of all the poses. Clients write it, and may read it without the lock.
    vr::ETrackingUniverseOrigin eTrackingSpace;
    PerDevice_t<vr::TrackedDevicePose_t> renderPoses;
    PerDevice_t<vr::TrackedDevicePose_t> gamePoses; ///< For the next frame's simulation.
    PerEye_t<vr::HmdMatrix34_t> eyeToHeadTransforms;
    double flClientDeadline;
    double flTargetVsyncTime;
    double flPoseTime;
    float flPredictionSeconds;

    uint32_t unCompositorProcessId;
    uint64_t ulAdapterLuid;
    int64_t nNightModeEndUnixTime; ///< Written by clients; 0 while night mode is off.
    EDisplayLockMode eDisplayLockMode;

    TextureSetInfo_t textureSet;
    uint32_t unScanoutVsyncId;
    alignas(8) vr::GpuSpeedResults_t gpuSpeed;
    uint32_t unGpuClass;

    /// A block made anew holds zeros, the seated origin among them, until the compositor writes it
    /// again: the head's pose in a seated space that nobody has set would read as tracking lost.
    /// A value that is no origin, which another process left, reads as the standing one until the
    /// application writes its own again: with it, every pose would read as lost.
    vr::ETrackingUniverseOrigin GetTrackingSpace() const {
        const vr::ETrackingUniverseOrigin eSpace = eTrackingSpace;
        const bool bOrigin = eSpace == vr::TrackingUniverseSeated ||
                             eSpace == vr::TrackingUniverseStanding ||
                             eSpace == vr::TrackingUniverseRaw;
        return unCompositorProcessId != 0 && bOrigin ? eSpace : vr::TrackingUniverseStanding;
    }

    /// The scene application's while it has set them, else the system's.
    const HeadsetViewSettings_t& GetHeadsetView() const {
        const bool bOverridden =
            unSceneFocusProcessId != 0 && unSceneFocusProcessId == unHeadsetViewOverrideProcessId;
        return bOverridden ? sceneHeadsetView : systemHeadsetView;
    }

    /// For the client: turns to the other slot, to be filled before the lock is left, and marks a
    /// new frame.
    SubmissionSlot_t& BeginSubmission();

    /// For the compositor: the older of the slots that it has not taken yet, if any.
    std::optional<SubmissionSlot_t> TakeSubmission();

    /// For when the scene focus has changed hands.
    void ResetSceneStatistics();
};

static_assert(offsetof(CompositorSharedState_t, ulPresentFence) == 384);
static_assert(offsetof(CompositorSharedState_t, submitSlots) == 416);
static_assert(offsetof(CompositorSharedState_t, nPoseWaitTimeoutMs) == 1052);
static_assert(offsetof(CompositorSharedState_t, unStateFlags) == 1096);
static_assert(offsetof(CompositorSharedState_t, systemHeadsetView) == 1136);
static_assert(offsetof(CompositorSharedState_t, frameTimings) == 1232);
static_assert(offsetof(CompositorSharedState_t, focusTimingHistory) == 31968);
static_assert(offsetof(CompositorSharedState_t, stats) == 44264);
static_assert(offsetof(CompositorSharedState_t, renderPoses) == 44380);
static_assert(offsetof(CompositorSharedState_t, flClientDeadline) == 54720);
static_assert(offsetof(CompositorSharedState_t, ulAdapterLuid) == 54752);
static_assert(offsetof(CompositorSharedState_t, textureSet.textureIndex) == 54912);
static_assert(offsetof(CompositorSharedState_t, unScanoutVsyncId) == 56944);
static_assert(offsetof(CompositorSharedState_t, gpuSpeed) == 56952);
static_assert(sizeof(CompositorSharedState_t) == 56968);

/// The defaults. The server writes them when it makes the block, and each compositor at its start.
void InitCompositorSharedState(CompositorSharedState_t& state);
