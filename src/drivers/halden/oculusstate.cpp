/*
 * Creates, watches and destroys the runtime session, and turns each status read into flags that
 * other threads poll. CreateSession ends in UpdateSessionStatus, which tells failure, quit and
 * recovery apart. A failure starts a clock that runs until a status read succeeds on a ready
 * session or the runtime asks to quit. The session handle changes only under the exclusive lock,
 * while the flags are atomics read without it.
 */
#include "drivers/halden/oculusstate.h"

#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"

#include "os/clock.h"

#include <utility>

COculusState::COculusState() : m_nFailureStartTicks(os::GetTicks()) {}

COculusState::~COculusState() {
    DestroySession();
}

vr::EVRInitError COculusState::CreateSession() {
    const bool bCreatedBefore = std::exchange(m_bCreatedBefore, true);
    if (HasSession()) {
        DriverLog("CreateSession was invoked without calling DestroySession, textures may have "
                  "been leaked.");
        DestroySession();
    }
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || !pApi->ovr_Detect(0).bHmdConnected)
        return vr::VRInitError_Init_HmdNotFound;

    OvrSession_t session = nullptr;
    uint64_t ulLuid = 0;
    const OvrResult_t nResult = pApi->ovr_Create(&session, &ulLuid);
    vr::EVRInitError eResult = vr::VRInitError_None;
    if (OvrFailed(nResult) || !session) {
        if (nResult == OvrError_NoHmd) {
            if (!bCreatedBefore)
                DriverLog("Hmd not found.\n");
            eResult = vr::VRInitError_Init_HmdNotFound;
        } else {
            DriverLogf("ovrHmd_Create failed(%d)\n", nResult);
            OvrErrorInfo_t info{};
            pApi->ovr_GetLastErrorInfo(&info);
            // The last error may belong to another call, so its text is logged only when its code
            // matches this failure.
            if (info.nResult == nResult) {
                info.achErrorString[sizeof(info.achErrorString) - 1] = 0;
                DriverLog(info.achErrorString);
            }
            eResult = vr::VRInitError_Driver_Failed;
        }
    } else {
        // 0 stands for no adapter recorded yet. If the first session gave 5 and this one gives 7,
        // the result is BadLuid, yet the session is still stored and marked valid below.
        if (m_ulFirstAdapterLuid == 0) {
            m_ulFirstAdapterLuid = ulLuid;
        } else if (m_ulFirstAdapterLuid != ulLuid) {
            DriverLog("Graphics LUID changed\n");
            eResult = vr::VRInitError_Init_BadLuid;
        }
        DriverLog("Session created!\n");
        {
            const std::unique_lock lock(m_sessionMutex);
            m_session = session;
        }
        m_ulAdapterLuid = ulLuid;
        m_bDisplayLost = false;
        m_bValid = true;
        {
            const std::lock_guard lock(m_descMutex);
            m_hmdDesc = pApi->ovr_GetHmdDesc(session);
        }
        const OvrResult_t nOrigin =
            pApi->ovr_SetTrackingOriginType(session, OvrTrackingOrigin_FloorLevel);
        if (OvrFailed(nOrigin)) {
            OvrErrorInfo_t info{};
            pApi->ovr_GetLastErrorInfo(&info);
            info.achErrorString[sizeof(info.achErrorString) - 1] = 0;
            DriverLogf("ovr_SetTrackingOriginType failed with ovrErrorType %d - %s\n", nOrigin,
                       info.achErrorString);
        }
    }
    UpdateSessionStatus();
    return eResult;
}

void COculusState::DestroySession() {
    // A thread that still holds a CSessionUse must not come here, since the exclusive lock waits
    // for that use to end.
    const std::unique_lock lock(m_sessionMutex);
    if (!m_session)
        return;
    if (const LibOvrApi_t* pApi = OvrApi())
        pApi->ovr_Destroy(m_session);
    m_session = nullptr;
}

bool COculusState::UseSession(const Use& use) const {
    const LibOvrApi_t* pApi = OvrApi();
    const CSessionUse session = UseSession();
    if (!pApi || !session)
        return false;
    // The shared lock is held through the callback, which therefore must not create or destroy the
    // session.
    use(*pApi, session.Get());
    return true;
}

bool COculusState::HasSession() const {
    return UseSession().Get() != nullptr;
}

void COculusState::MarkFailed() {
    m_bValid = false;
    // Repeated failures keep the first start time, so the duration covers the whole outage.
    if (!m_bFailureClockRunning.exchange(true))
        m_nFailureStartTicks = os::GetTicks();
}

bool COculusState::IsSessionReady() const {
    return m_bValid && !m_bQuitRequested && HasSession();
}

OvrHmdDesc_t COculusState::GetHmdDesc() const {
    const std::lock_guard lock(m_descMutex);
    return m_hmdDesc;
}

void COculusState::MarkQuitRequested() {
    // Nothing in this class clears the quit flag, so IsSessionReady stays false from here on.
    m_bValid = false;
    m_bQuitRequested = true;
}

OculusSessionStatus_t COculusState::UpdateSessionStatus() {
    OculusSessionStatus_t result{{}, OvrError_NotInitialized};
    if (const LibOvrApi_t* pApi = OvrApi()) {
        // This use ends with the block, because IsSessionReady below locks the same mutex, which a
        // thread must not lock twice.
        const CSessionUse session = UseSession();
        result.nResult = pApi->ovr_GetSessionStatus(session.Get(), &result.status);
    }
    const OvrResult_t nResult = result.nResult;
    const OvrSessionStatus_t& status = result.status;
    m_bDisplayLost = nResult == OvrError_DisplayLost || nResult == OvrError_DisplayRemoved ||
                     (nResult == OvrSuccess && (status.bDisplayLost || !status.bHmdPresent));
    if (nResult == OvrSuccess && status.bShouldQuit) {
        MarkQuitRequested();
        StopFailureClock();
        m_bReconnectRequested = false;
    } else if (nResult == OvrError_InvalidSession || m_bDisplayLost) {
        MarkFailed();
    } else if (nResult == OvrSuccess && IsSessionReady()) {
        // A good status alone does not end a failure: m_bValid stays false until CreateSession
        // sets it, and the clock runs on.
        StopFailureClock();
        m_bReconnectRequested = false;
    }
    return result;
}

int64_t COculusState::GetFailedDurationMs() const {
    if (!m_bFailureClockRunning)
        return 0;
    // At 10,000,000 ticks per second the divisor is 10,000, so 25,000,000 elapsed ticks give 2500.
    return (os::GetTicks() - m_nFailureStartTicks) / (os::k_nTicksPerSecond / 1000);
}
