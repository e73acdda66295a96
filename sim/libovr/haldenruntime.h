#pragma once

#include "libovr/haldencontrol.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/// The outside maker's service and headset as both APIs of its runtime see them: its clock, its
/// one service connection, the sessions, the tracking source and the controls, read from the
/// control block. One per process, for any thread.
class CHaldenRuntime {
public:
    /// The runtime's clock runs this far ahead of the system's monotonic clock.
    static constexpr double k_dClockOffsetSeconds = 10'000.0;

    static CHaldenRuntime& Get();

    /// Seconds on the runtime's clock.
    static double Now();
    /// The LUID of the adapter that the system's devices are made on by default.
    static uint64_t GetDefaultAdapterLuid();
    /// A time of the system's monotonic clock on the runtime's.
    static double ToRuntimeTime(int64_t nTicks);
    /// The time of the newest tracking sample: one is taken each millisecond.
    static double NewestSampleTime();

    OvrDetectResult_t Detect();
    OvrResult_t Initialize(const OvrInitParams_t* pParams);
    /// Ends the sessions that were still live, and returns them.
    std::vector<OvrSession_t> Shutdown();
    bool IsInitialized() const;

    /// The calling thread's last failure.
    static void GetLastErrorInfo(OvrErrorInfo_t* pErrorInfo);
    /// Notes the failure as the thread's last one and returns it.
    static OvrResult_t Fail(OvrResult_t nResult, std::string_view svText);
    /// The failure that a test has set for the call, noted as the last one; else OvrSuccess.
    OvrResult_t CommandedFailure(EHaldenCall eCall);

    OvrResult_t Create(OvrSession_t* pSession, uint64_t* pulAdapterLuid);
    void Destroy(OvrSession_t session);
    /// OvrError_InvalidSession, noted, unless the session is live.
    OvrResult_t CheckSession(OvrSession_t session);
    bool IsLive(OvrSession_t session);
    /// A session that was live while the display was lost stays lost; one made once it has come
    /// back is whole. OvrError_DisplayLost, noted, for a lost session.
    OvrResult_t CheckDisplay(OvrSession_t session);

    /// Calls change with the control block under its mutex.
    template <class Change>
    auto WithControl(Change&& change) {
        if (m_control)
            return m_control->With(std::forward<Change>(change));
        const std::lock_guard lock(m_localControlMutex);
        return change(*m_pLocalControl);
    }

    OvrResult_t GetSessionStatus(OvrSession_t session, OvrSessionStatus_t* pStatus);
    OvrResult_t ClearShouldRecenterFlag(OvrSession_t session);
    OvrResult_t SetTrackingOriginType(OvrSession_t session, int32_t nOrigin);

    /// The newest sample of the tracking source; zeroed for a session that is not live.
    OvrTrackingState_t GetTrackingState(OvrSession_t session);
    uint32_t GetTrackerCount(OvrSession_t session);
    OvrTrackerDesc_t GetTrackerDesc(OvrSession_t session, uint32_t unIndex);
    OvrTrackerPose_t GetTrackerPose(OvrSession_t session, uint32_t unIndex);

    uint32_t GetConnectedControllerTypes(OvrSession_t session);
    OvrResult_t GetInputState(OvrSession_t session, uint32_t unType, OvrInputState_t* pState);
    OvrResult_t SetControllerVibration(OvrSession_t session, uint32_t unType, float flFrequency,
                                       float flAmplitude);

    OvrResult_t GetBoundaryGeometry(OvrSession_t session, uint32_t unType, OvrVector3f_t* pPoints,
                                    int32_t* pnCount);
    OvrResult_t GetBoundaryDimensions(OvrSession_t session, uint32_t unType,
                                      OvrVector3f_t* pDimensions);
    OvrResult_t GetBoundaryVisible(OvrSession_t session, bool* pbVisible);

    OvrResult_t GetAudioDeviceId(bool bOutput, wchar_t* pchId);

    OvrHmdDesc_t GetHmdDesc(OvrSession_t session);
    OvrEyeRenderDesc_t GetRenderDesc(OvrSession_t session, int32_t nEye, OvrFovPort_t fov);
    OvrSizei_t GetFovTextureSize(OvrSession_t session, int32_t nEye, OvrFovPort_t fov,
                                 float flPixelsPerDisplayPixel);
    OvrResult_t GetFovStencil(OvrSession_t session, const OvrFovStencilDesc_t* pDesc,
                              OvrFovStencilMeshBuffer_t* pMesh);

private:
    CHaldenRuntime();
    /// The checks of both boundary reads, then `read` of the boundary of that type.
    template <typename Read>
    OvrResult_t ReadBoundary(OvrSession_t session, uint32_t unType, EHaldenCall eCall, Read&& read);

    std::optional<CHaldenControl> m_control;
    /// Where the block cannot be opened: the headset as it comes, for this process alone.
    std::unique_ptr<HaldenControl_t> m_pLocalControl;
    std::mutex m_localControlMutex;
    mutable std::mutex m_mutex;
    bool m_bInitialized = false;
    /// Each live session, and whether it has lost the display.
    std::map<uintptr_t, bool> m_liveSessions;
    uintptr_t m_uNextSession = 1;
};
