/*
 * Simulates a headset runtime: it answers calls about sessions, tracking, controllers, boundaries,
 * audio and optics with values from a control block that a test can change, and writes back what
 * callers did. Initialize must succeed before Create hands out a session, and Shutdown ends the
 * live ones. A typical session call checks its arguments and the session, then asks
 * CommandedFailure whether the test wants it to fail, and only then reads or changes the block
 * through WithControl. The initialised flag and the live sessions are under m_mutex, apart from
 * the block's own lock. Failures go through Fail, which keeps the result and text for
 * GetLastErrorInfo.
 */
#include "libovr/haldenruntime.h"

#include "gpu/device.h"

#include "libovr/fovstencil.h"
#include "os/clock.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <thread>

namespace {

// One per thread, so a thread reads the failure of its own last failed call and not another
// thread's. A call that succeeds does not clear it.
thread_local OvrErrorInfo_t t_lastError = {};

// A session handle is a number in the shape of a pointer. It is looked up in the map and never
// dereferenced, so a null or ended handle is simply not found.
uintptr_t SessionId(OvrSession_t session) {
    return reinterpret_cast<uintptr_t>(session);
}

/// The same rotation about the vertical only: the heading of what it turns, levelled.
OvrQuatf_t Level(const OvrQuatf_t& q) {
    // The angle of the turned z axis within the horizontal plane, for a unit quaternion. A quarter
    // turn about y has y and w of 0.7071, which gives atan2(1, 0), 90 degrees, and comes back
    // unchanged. A pitch of 30 degrees about x alone gives atan2(0, 0.866), 0, and comes back as
    // no rotation.
    const float flYaw = std::atan2(2 * (q.w * q.y + q.x * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
    return {0, std::sin(flYaw / 2), 0, std::cos(flYaw / 2)};
}

void Add(OvrVector3f_t& to, const OvrVector3f_t& add) {
    to.x += add.x;
    to.y += add.y;
    to.z += add.z;
}

} // namespace

CHaldenRuntime& CHaldenRuntime::Get() {
    static CHaldenRuntime s_runtime;
    return s_runtime;
}

// If the shared block cannot be opened, the runtime keeps a block of its own with the default
// values.
CHaldenRuntime::CHaldenRuntime() : m_control(CHaldenControl::Open()) {
    if (!m_control)
        m_pLocalControl = std::make_unique<HaldenControl_t>();
}

double CHaldenRuntime::Now() {
    return ToRuntimeTime(os::GetTicks());
}

// The cast comes before the division, so that fractions of a second survive. The offset is the
// same for each conversion, so the difference of two runtime times is still a true duration.
double CHaldenRuntime::ToRuntimeTime(int64_t nTicks) {
    return static_cast<double>(nTicks) / os::k_nTicksPerSecond + k_dClockOffsetSeconds;
}

// Rounds down to the whole millisecond: at 12.3456 the newest sample is that of 12.345. Calls
// within one millisecond therefore see the same sample time.
double CHaldenRuntime::NewestSampleTime() {
    return std::floor(Now() * 1000.0) / 1000.0;
}

// Works before Initialize. A headset counts as connected only while the service runs, since it is
// the service that would report it.
OvrDetectResult_t CHaldenRuntime::Detect() {
    return WithControl([](const HaldenControl_t& control) {
        return OvrDetectResult_t{
            .bServiceRunning = control.bServiceRunning != 0,
            .bHmdConnected = control.bServiceRunning != 0 && control.bHmdConnected != 0,
        };
    });
}

// The order matters to callers: the delay, then the log lines, then the verdict. An initialisation
// that fails has thus already logged, and a commanded failure takes precedence over a service that
// is not running.
OvrResult_t CHaldenRuntime::Initialize(const OvrInitParams_t* pParams) {
    if (!pParams)
        return Fail(HaldenError_InvalidArgument, "No initialisation parameters");
    struct Start_t {
        uint32_t unDelayMs;
        std::array<HaldenLogLine_t, HaldenControl_t::k_unMaxLogLines> log;
        uint32_t unLogCount;
        bool bServiceRunning;
    };
    // All that is needed is copied out in one visit, so that neither the sleep nor the caller's
    // callback runs while the block is locked; otherwise the test and other processes would have
    // to wait for them. The line count is cut to the array's size, so 9 would log 4 lines.
    Start_t start = WithControl([](const HaldenControl_t& control) {
        return Start_t{control.unInitializeDelayMs, control.initializeLog,
                       std::min(control.unInitializeLogCount, HaldenControl_t::k_unMaxLogLines),
                       control.bServiceRunning != 0};
    });
    // A test wrote the lines; each ends within its record.
    for (HaldenLogLine_t& line : start.log)
        line.achText[sizeof(line.achText) - 1] = 0;
    if (start.unDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(start.unDelayMs));
    if (pParams->pfnLogCallback) {
        for (uint32_t unLine = 0; unLine < start.unLogCount; ++unLine) {
            const HaldenLogLine_t& line = start.log[unLine];
            pParams->pfnLogCallback(pParams->uUserData, line.nLevel, line.achText);
        }
    }
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::Initialize))
        return nFailure;
    if (!start.bServiceRunning)
        return Fail(HaldenError_ServiceNotRunning, "The service is not running");
    // Calls are not counted: a second success sets the same flag again, and a single Shutdown
    // undoes both.
    const std::lock_guard lock(m_mutex);
    m_bInitialized = true;
    return OvrSuccess;
}

// Empties the session map in one step under the mutex and returns the handles that were live, so
// that the caller can release what it holds for them elsewhere. Session numbers go on from where
// they were, so a handle from before does not become live again.
std::vector<OvrSession_t> CHaldenRuntime::Shutdown() {
    const std::lock_guard lock(m_mutex);
    m_bInitialized = false;
    std::vector<OvrSession_t> ended;
    for (const auto& [uSession, bLost] : std::exchange(m_liveSessions, {}))
        ended.push_back(reinterpret_cast<OvrSession_t>(uSession));
    return ended;
}

bool CHaldenRuntime::IsInitialized() const {
    const std::lock_guard lock(m_mutex);
    return m_bInitialized;
}

void CHaldenRuntime::GetLastErrorInfo(OvrErrorInfo_t* pErrorInfo) {
    if (pErrorInfo)
        *pErrorInfo = t_lastError;
}

// Returns the result it is given, so that a method can record a failure and return it in one
// statement. Text too long for the record is cut to leave room for the terminating zero.
OvrResult_t CHaldenRuntime::Fail(OvrResult_t nResult, std::string_view svText) {
    t_lastError.nResult = nResult;
    const size_t unLength = std::min(svText.size(), size_t{OvrErrorInfo_t::k_unTextSize - 1});
    std::copy_n(svText.data(), unLength, t_lastError.achErrorString);
    t_lastError.achErrorString[unLength] = 0;
    return nResult;
}

// Copies the whole record under the lock, so that result and text belong together. Any result
// other than OvrSuccess stops the calling method. The length is bounded because a text that fills
// its 128 characters has no terminating zero.
OvrResult_t CHaldenRuntime::CommandedFailure(EHaldenCall eCall) {
    const HaldenFailure_t failure =
        WithControl([eCall](HaldenControl_t& control) { return control.Failure(eCall); });
    if (failure.nResult == OvrSuccess)
        return OvrSuccess;
    return Fail(failure.nResult,
                std::string_view(failure.achErrorText,
                                 strnlen(failure.achErrorText, sizeof(failure.achErrorText))));
}

// The adapters are listed once, at the first call, and the first of them is kept for the life of
// the process. With no adapter the answer is 0.
uint64_t CHaldenRuntime::GetDefaultAdapterLuid() {
    static const uint64_t s_ulLuid = [] {
        const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
        return adapters.empty() ? uint64_t{0} : adapters.front().ulLuid;
    }();
    return s_ulLuid;
}

// The handle is set to null ahead of the remaining checks, so each later failure leaves the caller
// with no session.
OvrResult_t CHaldenRuntime::Create(OvrSession_t* pSession, uint64_t* pulAdapterLuid) {
    if (!pSession)
        return Fail(HaldenError_InvalidArgument, "No session to fill");
    *pSession = nullptr;
    if (!IsInitialized())
        return Fail(OvrError_NotInitialized, "The runtime is not initialised");
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::Create))
        return nFailure;
    // The check for a headset and the count are made in one visit to the block, so
    // unSessionsCreated goes up only for a headset that was there at that moment.
    const auto [bConnected, ulLuid] = WithControl([](HaldenControl_t& control) {
        if (control.bHmdConnected)
            ++control.unSessionsCreated;
        return std::pair(control.bHmdConnected != 0, control.ulAdapterLuid);
    });
    if (!bConnected)
        return Fail(OvrError_NoHmd, "No headset is connected");

    const std::lock_guard lock(m_mutex);
    const uintptr_t uSession = m_uNextSession++;
    // False means that this session has not lost its display. If the block still reports a loss,
    // the session's first CheckDisplay turns it to true.
    m_liveSessions[uSession] = false;
    *pSession = reinterpret_cast<OvrSession_t>(uSession);
    // The adapter is optional for the caller. A LUID of 0 in the block stands for the default
    // adapter; another value is passed on as it is.
    if (pulAdapterLuid)
        *pulAdapterLuid = ulLuid != 0 ? ulLuid : GetDefaultAdapterLuid();
    return OvrSuccess;
}

// An unknown or already ended handle is ignored. Only the entry in the session map goes here.
void CHaldenRuntime::Destroy(OvrSession_t session) {
    const std::lock_guard lock(m_mutex);
    m_liveSessions.erase(SessionId(session));
}

bool CHaldenRuntime::IsLive(OvrSession_t session) {
    const std::lock_guard lock(m_mutex);
    return m_liveSessions.contains(SessionId(session));
}

OvrResult_t CHaldenRuntime::CheckSession(OvrSession_t session) {
    return IsLive(session) ? OvrSuccess : Fail(OvrError_InvalidSession, "Invalid session");
}

// Makes a lost display stick to the session. Once a check has found bDisplayLost set, the session
// goes on failing after the test clears the flag, while a session created after that starts
// without the loss. The block is read before m_mutex is taken, so the two locks are not held
// together.
OvrResult_t CHaldenRuntime::CheckDisplay(OvrSession_t session) {
    const bool bDisplayLostNow = WithControl(
        [](const HaldenControl_t& control) { return control.sessionStatus.bDisplayLost; });
    const std::lock_guard lock(m_mutex);
    const auto found = m_liveSessions.find(SessionId(session));
    if (found == m_liveSessions.end())
        return Fail(OvrError_InvalidSession, "Invalid session");
    found->second = found->second || bDisplayLostNow;
    return found->second ? Fail(OvrError_DisplayLost, "The display was lost") : OvrSuccess;
}

OvrResult_t CHaldenRuntime::GetSessionStatus(OvrSession_t session, OvrSessionStatus_t* pStatus) {
    if (!pStatus)
        return Fail(HaldenError_InvalidArgument, "No status to fill");
    *pStatus = {};
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::GetSessionStatus))
        return nFailure;
    // A lost display is something this call reports, not a reason for it to fail, so the result is
    // only compared. The call also updates the session's own record of the loss.
    const bool bDisplayLost = CheckDisplay(session) == OvrError_DisplayLost;
    *pStatus = WithControl([](HaldenControl_t& control) {
        ++control.unSessionStatusReads;
        OvrSessionStatus_t status = control.sessionStatus;
        // The test can take the headset away through either flag; it is present only if both say
        // so.
        status.bHmdPresent = status.bHmdPresent && control.bHmdConnected;
        return status;
    });
    // The session's own record replaces the block's flag, so a session that lost its display still
    // says so after the flag is cleared.
    pStatus->bDisplayLost = bDisplayLost;
    return OvrSuccess;
}

// The block holds one status for the whole system, so this clears the request for every session,
// not just the caller's.
OvrResult_t CHaldenRuntime::ClearShouldRecenterFlag(OvrSession_t session) {
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    WithControl([](HaldenControl_t& control) {
        control.sessionStatus.bShouldRecenter = false;
        ++control.unRecenterFlagClears;
    });
    return OvrSuccess;
}

OvrResult_t CHaldenRuntime::SetTrackingOriginType(OvrSession_t session, int32_t nOrigin) {
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    // Level with the eyes at the start is 0, the other origin there is.
    if (nOrigin != 0 && nOrigin != OvrTrackingOrigin_FloorLevel)
        return Fail(HaldenError_InvalidArgument, "Unknown tracking origin");
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::SetTrackingOriginType))
        return nFailure;
    WithControl([nOrigin](HaldenControl_t& control) { control.nTrackingOrigin = nOrigin; });
    return OvrSuccess;
}

// A session that is not live gets a zeroed state, whose status flags say that nothing is tracked.
OvrTrackingState_t CHaldenRuntime::GetTrackingState(OvrSession_t session) {
    OvrTrackingState_t state{};
    if (!IsLive(session))
        return state;
    // Taken once, so that the head, both hands and the choice of acceleration steps all refer to
    // the same sample.
    const double dSample = NewestSampleTime();
    WithControl([&](const HaldenControl_t& control) {
        const HaldenTracking_t& tracking = control.tracking;
        state.headPose = tracking.head;
        state.unStatusFlags = tracking.unHeadStatus;
        for (uint32_t unStep = 0; unStep < std::min(tracking.unStepCount, tracking.k_unMaxSteps);
             ++unStep) {
            const HaldenAccelerationStep_t& step = tracking.steps[unStep];
            // The start is included and the end is not: a step at 2.0 lasting 0.25 covers the
            // sample at 2.249 but not the one at 2.25, and a step without duration covers none.
            // Steps that overlap add up. The sum goes into the copy, so the block's own head pose
            // keeps its value.
            if (dSample >= step.dStartTime && dSample < step.dStartTime + step.dDuration)
                Add(state.headPose.linearAcceleration, step.acceleration);
        }
        for (int32_t nHand = 0; nHand < OvrHand_Count; ++nHand) {
            state.handPoses[nHand] = tracking.hands[nHand];
            state.handPoses[nHand].dTimeInSeconds = dSample;
            state.unHandStatusFlags[nHand] = tracking.unHandStatus[nHand];
        }
    });
    state.headPose.dTimeInSeconds = dSample;
    return state;
}

// Gives 0 for a session that is not live and never more than the array holds. GetTrackerDesc and
// GetTrackerPose rely on both: their index check against this count also covers the session and
// the bounds of the array.
uint32_t CHaldenRuntime::GetTrackerCount(OvrSession_t session) {
    if (!IsLive(session))
        return 0;
    return WithControl([](const HaldenControl_t& control) {
        return std::min(control.tracking.unTrackerCount, HaldenTracking_t::k_unMaxTrackers);
    });
}

OvrTrackerDesc_t CHaldenRuntime::GetTrackerDesc(OvrSession_t session, uint32_t unIndex) {
    if (unIndex >= GetTrackerCount(session))
        return {};
    return WithControl([unIndex](const HaldenControl_t& control) {
        return control.tracking.trackers[unIndex].desc;
    });
}

OvrTrackerPose_t CHaldenRuntime::GetTrackerPose(OvrSession_t session, uint32_t unIndex) {
    if (unIndex >= GetTrackerCount(session))
        return {};
    const HaldenTracker_t tracker = WithControl(
        [unIndex](const HaldenControl_t& control) { return control.tracking.trackers[unIndex]; });
    OvrTrackerPose_t pose{
        .unTrackerFlags = tracker.unFlags, .pose = tracker.pose, .leveledPose = tracker.pose};
    // Only the orientation is levelled; the position stays that of the tracker, which was copied
    // into leveledPose above.
    pose.leveledPose.orientation = Level(tracker.pose.orientation);
    return pose;
}

uint32_t CHaldenRuntime::GetConnectedControllerTypes(OvrSession_t session) {
    if (!IsLive(session))
        return 0;
    return WithControl(
        [](const HaldenControl_t& control) { return control.unConnectedControllers; });
}

OvrResult_t CHaldenRuntime::GetInputState(OvrSession_t session, uint32_t unType,
                                          OvrInputState_t* pState) {
    if (!pState)
        return Fail(HaldenError_InvalidArgument, "No input state to fill");
    *pState = {};
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::GetInputState))
        return nFailure;
    // A controller that is off reads as idle.
    *pState = WithControl([unType](const HaldenControl_t& control) {
        // Only types that are both asked for and connected count. Either Touch controller brings
        // the state of both hands, and Touch goes before the remote: asked for all three with only
        // the remote connected, the call returns the remote's input.
        const uint32_t unConnected = unType & control.unConnectedControllers;
        if (unConnected & (OvrControllerType_LTouch | OvrControllerType_RTouch))
            return control.touchInput;
        if (unConnected & OvrControllerType_Remote)
            return control.remoteInput;
        return OvrInputState_t{};
    });
    return OvrSuccess;
}

OvrResult_t CHaldenRuntime::SetControllerVibration(OvrSession_t session, uint32_t unType,
                                                   float flFrequency, float flAmplitude) {
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::SetControllerVibration))
        return nFailure;
    // The time is taken before the block is locked, so a wait for the lock does not shift it.
    // Frequency and amplitude are recorded as the caller gave them, without a range check. The
    // ring holds 64, so the 65th vibration replaces the first.
    const HaldenVibration_t vibration{Now(), unType, flFrequency, flAmplitude};
    WithControl([&](HaldenControl_t& control) { control.vibrations.Add(vibration); });
    return OvrSuccess;
}

// The common course of both boundary queries. `read` runs while the block is locked, and only if
// the boundary is available, so the callers clear their outputs beforehand. A query that gets as
// far as the block is counted even if the boundary then fails it.
template <typename Read>
OvrResult_t CHaldenRuntime::ReadBoundary(OvrSession_t session, uint32_t unType, EHaldenCall eCall,
                                         Read&& read) {
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (unType != OvrBoundary_Outer && unType != OvrBoundary_PlayArea)
        return Fail(HaldenError_InvalidArgument, "Unknown boundary type");
    if (const OvrResult_t nFailure = CommandedFailure(eCall))
        return nFailure;
    return WithControl([&](HaldenControl_t& control) {
        ++control.unBoundaryReads;
        const HaldenBoundary_t& boundary =
            unType == OvrBoundary_Outer ? control.outerBoundary : control.playArea;
        if (OvrFailed(boundary.nResult))
            return Fail(boundary.nResult, "The boundary is not available");
        read(boundary);
        // This may be OvrSuccess_BoundaryInvalid, in which case the caller has been given the
        // stored values all the same.
        return boundary.nResult;
    });
}

// With null pPoints only the count is returned, so a caller can ask for the size first. The array
// must have room for the whole count; k_unMaxPoints is always enough. After a failure the count is
// 0.
OvrResult_t CHaldenRuntime::GetBoundaryGeometry(OvrSession_t session, uint32_t unType,
                                                OvrVector3f_t* pPoints, int32_t* pnCount) {
    if (!pnCount)
        return Fail(HaldenError_InvalidArgument, "No point count to fill");
    *pnCount = 0;
    return ReadBoundary(session, unType, EHaldenCall::GetBoundaryGeometry,
                        [&](const HaldenBoundary_t& boundary) {
                            const uint32_t unCount =
                                std::min(boundary.unPointCount, HaldenBoundary_t::k_unMaxPoints);
                            *pnCount = static_cast<int32_t>(unCount);
                            if (pPoints)
                                std::copy_n(boundary.points.begin(), unCount, pPoints);
                        });
}

OvrResult_t CHaldenRuntime::GetBoundaryDimensions(OvrSession_t session, uint32_t unType,
                                                  OvrVector3f_t* pDimensions) {
    if (!pDimensions)
        return Fail(HaldenError_InvalidArgument, "No dimensions to fill");
    *pDimensions = {};
    return ReadBoundary(
        session, unType, EHaldenCall::GetBoundaryDimensions,
        [&](const HaldenBoundary_t& boundary) { *pDimensions = boundary.dimensions; });
}

OvrResult_t CHaldenRuntime::GetBoundaryVisible(OvrSession_t session, bool* pbVisible) {
    if (!pbVisible)
        return Fail(HaldenError_InvalidArgument, "No flag to fill");
    *pbVisible = false;
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::GetBoundaryVisible))
        return nFailure;
    *pbVisible =
        WithControl([](const HaldenControl_t& control) { return control.bBoundaryVisible != 0; });
    // A hidden boundary shows in the result as well as in the flag, so a caller must not take
    // every result other than OvrSuccess for a failure.
    return *pbVisible ? OvrSuccess : OvrSuccess_BoundaryInvalid;
}

// Needs an initialised runtime but no session. pchId must have room for k_unOvrAudioIdLength
// characters, and is left as an empty text on failure.
OvrResult_t CHaldenRuntime::GetAudioDeviceId(bool bOutput, wchar_t* pchId) {
    if (!pchId)
        return Fail(HaldenError_InvalidArgument, "No text to fill");
    pchId[0] = 0;
    if (!IsInitialized())
        return Fail(OvrError_NotInitialized, "The runtime is not initialised");
    if (const OvrResult_t nFailure = CommandedFailure(bOutput ? EHaldenCall::GetAudioDeviceOut
                                                              : EHaldenCall::GetAudioDeviceIn))
        return nFailure;
    WithControl([&](const HaldenControl_t& control) {
        const wchar_t* pchFrom = bOutput ? control.audioOutId : control.audioInId;
        // Stops one short of the full length, so that the terminating zero fits even if the
        // block's text has none.
        const size_t unLength = wcsnlen(pchFrom, k_unOvrAudioIdLength - 1);
        std::copy_n(pchFrom, unLength, pchId);
        pchId[unLength] = 0;
    });
    return OvrSuccess;
}

// A live session gets the full description even while the headset is unplugged. Any other handle,
// null included, gets only the type, and that only while a headset is connected; the remaining
// fields stay zero.
OvrHmdDesc_t CHaldenRuntime::GetHmdDesc(OvrSession_t session) {
    // Without a session the runtime still tells what kind of headset is there.
    const bool bLive = IsLive(session);
    return WithControl([&](const HaldenControl_t& control) {
        OvrHmdDesc_t desc{};
        if (bLive)
            desc = control.hmdDesc;
        else if (control.bHmdConnected)
            desc.nType = control.hmdDesc.nType;
        return desc;
    });
}

OvrEyeRenderDesc_t CHaldenRuntime::GetRenderDesc(OvrSession_t session, int32_t nEye,
                                                 OvrFovPort_t fov) {
    if (!IsLive(session) || nEye < 0 || nEye >= OvrEye_Count)
        return {};
    return WithControl([&](const HaldenControl_t& control) {
        const OvrSizei_t resolution = control.hmdDesc.resolution;
        const int32_t nEyeWidth = resolution.nWidth / 2;
        // On a 2160 by 1200 panel the viewport of eye 1 starts at x 1080 and is 1080 by 1200. Left
        // and right tangents that add up to 2 give 540 pixels per unit of tangent across. Each
        // pair of tangents must have a sum above zero, as it is the divisor.
        return OvrEyeRenderDesc_t{
            .nEye = nEye,
            .fov = fov,
            .distortedViewport = {nEye * nEyeWidth, 0, nEyeWidth, resolution.nHeight},
            .pixelsPerTanAtCentre = {nEyeWidth / (fov.flLeftTan + fov.flRightTan),
                                     resolution.nHeight / (fov.flUpTan + fov.flDownTan)},
            .hmdToEyePose = control.eyeOffsets[nEye],
        };
    });
}

OvrSizei_t CHaldenRuntime::GetFovTextureSize(OvrSession_t session, int32_t nEye, OvrFovPort_t fov,
                                             float flPixelsPerDisplayPixel) {
    if (!IsLive(session) || nEye < 0 || nEye >= OvrEye_Count)
        return {};
    // The image needs the panel's density at the centre, where distortion magnifies most.
    const OvrHmdDesc_t desc = GetHmdDesc(session);
    const OvrFovPort_t& native = desc.defaultEyeFov[nEye];
    // The size grows in proportion to the tangents asked for. For the eye's default field of view
    // and a density of 1, a 2160 by 1200 panel gives about 1512 by 1680; a density of 0.5 halves
    // both. Fractions are rounded up, so the image does not fall below the density asked for.
    const float flScale = 1.4f * flPixelsPerDisplayPixel;
    const float flWidth = desc.resolution.nWidth / 2.0f * (fov.flLeftTan + fov.flRightTan) /
                          (native.flLeftTan + native.flRightTan);
    const float flHeight = desc.resolution.nHeight * (fov.flUpTan + fov.flDownTan) /
                           (native.flUpTan + native.flDownTan);
    return {static_cast<int32_t>(std::ceil(flWidth * flScale)),
            static_cast<int32_t>(std::ceil(flHeight * flScale))};
}

OvrResult_t CHaldenRuntime::GetFovStencil(OvrSession_t session, const OvrFovStencilDesc_t* pDesc,
                                          OvrFovStencilMeshBuffer_t* pMesh) {
    if (!pDesc || !pMesh)
        return Fail(HaldenError_InvalidArgument, "No stencil description or mesh");
    if (const OvrResult_t nResult = CheckSession(session))
        return nResult;
    if (pDesc->nEye < 0 || pDesc->nEye >= OvrEye_Count)
        return Fail(HaldenError_InvalidArgument, "Unknown eye");
    if (const OvrResult_t nFailure = CommandedFailure(EHaldenCall::GetFovStencil))
        return nFailure;
    // The eye was checked above, so an empty result is reported as an unknown stencil type.
    std::optional<CFovStencil> stencil = CFovStencil::Make(*pDesc);
    if (!stencil)
        return Fail(HaldenError_InvalidArgument, "Unknown stencil type");
    // The index is spoilt before Fill, so that the mesh the caller receives carries it.
    if (WithControl(
            [](const HaldenControl_t& control) { return control.bStencilIndexPastVertices; }))
        stencil->PointLastIndexPastVertices();
    stencil->Fill(*pMesh);
    return OvrSuccess;
}
