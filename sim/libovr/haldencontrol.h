#pragma once

// What a test does to the stand-in of the outside headset maker's runtime, as if to the headset,
// its controllers and the maker's service; and what the stand-in saw its callers do. One block for
// the running system, opened by the test and by every process that loads the stand-in.

#include "os/namedmutex.h"
#include "os/sharedmemory.h"
#include "outside/libovr.h"

#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

/// The stand-in's own failures, which this system need not tell apart.
enum EHaldenError : OvrResult_t {
    HaldenError_Failed = -1,
    HaldenError_InvalidArgument = -2,
    HaldenError_ServiceNotRunning = -3,
    HaldenError_UnknownSwapChain = -4,
};

/// The calls that a test can make fail, each with its own result and error text.
enum class EHaldenCall : uint32_t {
    Initialize,
    Create,
    SetTrackingOriginType,
    GetSessionStatus,
    GetInputState,
    SetControllerVibration,
    GetBoundaryGeometry,
    GetBoundaryDimensions,
    GetBoundaryVisible,
    GetFovStencil,
    GetAudioDeviceOut,
    GetAudioDeviceIn,
    CreateTextureSwapChain,
    GetTextureSwapChainLength,
    GetTextureSwapChainCurrentIndex,
    GetTextureSwapChainDesc,
    GetTextureSwapChainBuffer,
    CommitTextureSwapChain,
    WaitToBeginFrame,
    BeginFrame,
    EndFrame,
    GetPerfStats,
    ConfigureTracking,
    CreateSwapTextureSet,
    SubmitFrame,
    Count,
};

struct HaldenFailure_t {
    OvrResult_t nResult = 0; ///< 0: the call works.
    char achErrorText[128] = {};
};

/// A line that the runtime logs while it initialises.
struct HaldenLogLine_t {
    int32_t nLevel = 0; ///< As the log callback takes it.
    char achText[400] = {};
};

/// Added to the head's linear acceleration in the samples from its start, for its duration:
/// a sharp tap on the shell is a short step.
struct HaldenAccelerationStep_t {
    double dStartTime = 0; ///< Runtime clock.
    double dDuration = 0;
    OvrVector3f_t acceleration = {};
};

struct HaldenTracker_t {
    OvrTrackerDesc_t desc = {};
    uint32_t unFlags = 0; ///< EOvrTrackerFlags
    OvrPosef_t pose = {{0, 0, 0, 1}, {}};
};

/// The tracking source. The runtime samples it once per millisecond of its own clock; each sample
/// holds these values, the head's with the acceleration steps that cover it.
struct HaldenTracking_t {
    static constexpr uint32_t k_unMaxTrackers = 4;
    static constexpr uint32_t k_unMaxSteps = 8;

    OvrPoseState_t head = {{{0, 0, 0, 1}, {0, 1.7f, 0}}};
    uint32_t unHeadStatus = OvrStatus_OrientationTracked | OvrStatus_PositionTracked |
                            OvrStatus_OrientationValid | OvrStatus_PositionValid;
    /// Unturned, as the runtime reports a hand that has not moved: its rotation is a unit
    /// quaternion.
    OvrPoseState_t hands[OvrHand_Count] = {{{{0, 0, 0, 1}, {}}}, {{{0, 0, 0, 1}, {}}}};
    uint32_t unHandStatus[OvrHand_Count] = {};
    std::array<HaldenTracker_t, k_unMaxTrackers> trackers{};
    uint32_t unTrackerCount = 0;
    std::array<HaldenAccelerationStep_t, k_unMaxSteps> steps{};
    uint32_t unStepCount = 0;
};

struct HaldenBoundary_t {
    static constexpr uint32_t k_unMaxPoints = 1024;

    /// OvrSuccess, OvrSuccess_BoundaryInvalid, or a failure of both boundary queries.
    OvrResult_t nResult = OvrSuccess;
    uint32_t unPointCount = 0;
    std::array<OvrVector3f_t, k_unMaxPoints> points{};
    OvrVector3f_t dimensions = {};
};

/// A vibration as the runtime was asked for it.
struct HaldenVibration_t {
    double dTime = 0; ///< Runtime clock.
    uint32_t unControllerType = 0;
    float flFrequency = 0;
    float flAmplitude = 0;
};

/// One layer of a submitted frame, as the runtime read it.
struct HaldenSeenLayer_t {
    int32_t nType = 0;
    uint32_t unFlags = 0;
    OvrRecti_t viewport[OvrEye_Count] = {};
    OvrFovPort_t fov[OvrEye_Count] = {};
    OvrPosef_t renderPose[OvrEye_Count] = {};
    double dSensorSampleTime = 0;
};

/// A frame that reached the runtime's compositor, by ovr_EndFrame or ovr_SubmitFrame.
struct HaldenSeenFrame_t {
    static constexpr uint32_t k_unMaxLayers = 4;

    int64_t nFrameIndex = 0;
    uint32_t unLayerCount = 0;
    std::array<HaldenSeenLayer_t, k_unMaxLayers> layers{};
};

template <class Record, uint32_t k_unCapacity>
struct HaldenRing_t {
    std::array<Record, k_unCapacity> records{};
    uint32_t unCount = 0; ///< Ever written; the newest is at (unCount - 1) % k_unCapacity.

    void Add(const Record& record) { records[unCount++ % k_unCapacity] = record; }
    /// Null unless the record is still held.
    const Record* Find(uint32_t unIndex) const {
        if (unIndex >= unCount || unCount - unIndex > k_unCapacity)
            return nullptr;
        return &records[unIndex % k_unCapacity];
    }
};

struct HaldenControl_t {
    static constexpr std::string_view k_svName = "sim/halden control";
    static constexpr std::string_view k_svMutexName = "sim/halden control mutex";
    static constexpr uint32_t k_unMaxLogLines = 4;

    // The service and the headset.
    uint32_t bServiceRunning = 1;
    uint32_t bHmdConnected = 1;
    OvrHmdDesc_t hmdDesc = DefaultHmdDesc();
    /// The head-to-eye poses of the eye render descriptions.
    OvrPosef_t eyeOffsets[OvrEye_Count] = {{{0, 0, 0, 1}, {-0.032f, 0, 0}},
                                           {{0, 0, 0, 1}, {0.032f, 0, 0}}};
    /// 0: the adapter that a device of the system's is made on by default, as the headset's
    /// cable would put it; another value names one that is not there.
    uint64_t ulAdapterLuid = 0;
    /// As every session will read it. Its bDisplayLost loses the display: the sessions that are
    /// live then stay lost, and their frames and new swap chains fail, until they are made anew.
    OvrSessionStatus_t sessionStatus = {
        .bIsVisible = true, .bHmdPresent = true, .bHmdMounted = true, .bHasInputFocus = true};

    // Controllers and the boundaries.
    uint32_t unConnectedControllers = 0; ///< EOvrControllerType bits.
    OvrInputState_t touchInput = {};     ///< Both hands' Touch controllers.
    OvrInputState_t remoteInput = {};
    HaldenBoundary_t outerBoundary;
    HaldenBoundary_t playArea;
    uint32_t bBoundaryVisible = 0;
    wchar_t audioOutId[k_unOvrAudioIdLength] = L"{0.0.0.00000000}.{halden-out}";
    wchar_t audioInId[k_unOvrAudioIdLength] = L"{0.0.1.00000000}.{halden-in}";

    HaldenTracking_t tracking;

    // Failures on command.
    std::array<HaldenFailure_t, static_cast<size_t>(EHaldenCall::Count)> failures{};
    uint32_t unInitializeDelayMs = 0;
    std::array<HaldenLogLine_t, k_unMaxLogLines> initializeLog{};
    uint32_t unInitializeLogCount = 0;
    /// Each stencil mesh's last index names a vertex past the end.
    uint32_t bStencilIndexPastVertices = 0;
    /// The compositor shows each frame for two vsyncs, as when the caller is late.
    uint32_t bHalfRate = 0;
    uint32_t bMotionReprojection = 0;

    // What the runtime saw.
    HaldenRing_t<HaldenVibration_t, 64> vibrations;
    uint32_t unRecenterFlagClears = 0;
    uint32_t unBoundaryReads = 0;      ///< Of either boundary's points or dimensions.
    uint32_t unSessionStatusReads = 0; ///< Of a live session's.
    int32_t nLiveSwapChains = 0;
    uint32_t unSessionsCreated = 0;
    int32_t nTrackingOrigin = -1;
    uint32_t unConfiguredTrackingCaps = 0;
    HaldenRing_t<HaldenSeenFrame_t, 32> frames;
    /// Calls of the replacement copy's throttling hook, and the frames to throttle of the last.
    uint32_t unThrottlingUpdates = 0;
    uint32_t unLastFramesToThrottle = 0;

    static constexpr OvrHmdDesc_t DefaultHmdDesc() {
        OvrHmdDesc_t desc{};
        desc.nType = OvrHmd_CV1;
        Copy(desc.achProductName, "Halden Simulated Headset");
        Copy(desc.achManufacturer, "Halden");
        desc.nVendorId = 0x2833;
        desc.nProductId = 0x0031;
        Copy(desc.achSerialNumber, "HS0000000001");
        desc.nFirmwareMajor = 1;
        desc.defaultEyeFov[OvrEye_Left] = {1.33f, 1.33f, 1.09f, 1.06f};
        desc.defaultEyeFov[OvrEye_Right] = {1.33f, 1.33f, 1.06f, 1.09f};
        desc.maxEyeFov[0] = desc.maxEyeFov[1] = {1.4f, 1.4f, 1.2f, 1.2f};
        desc.resolution = {2160, 1200};
        desc.flDisplayRefreshRate = 90;
        return desc;
    }

    template <size_t k_unSize>
    static constexpr void Copy(char (&achTo)[k_unSize], std::string_view svFrom) {
        for (size_t unAt = 0; unAt + 1 < k_unSize; ++unAt)
            achTo[unAt] = unAt < svFrom.size() ? svFrom[unAt] : 0;
        achTo[k_unSize - 1] = 0;
    }

    HaldenFailure_t& Failure(EHaldenCall eCall) { return failures[static_cast<size_t>(eCall)]; }
};

/// The control block and its mutex; each change and each read of more than one word is made
/// under the mutex.
class CHaldenControl {
public:
    static std::optional<CHaldenControl> Open() {
        auto mutex = os::CNamedMutex::OpenOrCreate(HaldenControl_t::k_svMutexName);
        auto memory = os::CSharedMemory::OpenOrCreate(
            HaldenControl_t::k_svName, sizeof(HaldenControl_t), os::EAccess::ReadWrite,
            [](void* pData) { new (pData) HaldenControl_t; });
        if (!mutex || !memory || memory->Size() < sizeof(HaldenControl_t))
            return std::nullopt;
        return CHaldenControl(*std::move(memory), *std::move(mutex));
    }

    /// Calls change with the block, under the mutex, and returns what it returns.
    template <class Change>
    auto With(Change&& change) {
        struct Unlock_t {
            os::CNamedMutex& mutex;
            bool bLocked;
            ~Unlock_t() {
                if (bLocked)
                    mutex.Unlock();
            }
        } unlock{m_mutex, os::IsLocked(m_mutex.Lock())};
        return change(*static_cast<HaldenControl_t*>(m_memory.Data()));
    }

private:
    CHaldenControl(os::CSharedMemory memory, os::CNamedMutex mutex)
        : m_memory(std::move(memory)), m_mutex(std::move(mutex)) {}

    os::CSharedMemory m_memory;
    os::CNamedMutex m_mutex;
};
