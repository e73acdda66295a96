#include "statuspanel/window/vrsystemstatus.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QCoreApplication>
#include <QTimer>

#include <array>

using namespace vr;

namespace {

constexpr int k_nTenSecondsMs = 10000;

struct StatusErrorEntry_t {
    int32_t nCode;
    const char* pchName;
    EVRState eState;
};

constexpr std::array<StatusErrorEntry_t, 14> k_statusErrors{{
    {Error_None, "Error_None", VRState_Ready},
    {Error_NoHMDAvailable, "Error_NoHMDAvailable", VRState_NotReady},
    {Error_HMDDoesNotTrack, "Error_HMDDoesNotTrack", VRState_Searching},
    {Error_HMDInStandby, "", VRState_Standby},
    {Error_NoCompositorAvailable, "Error_NoCompositorAvailable", VRState_NotReady},
    {Error_CompositorNotFullscreen, "Error_CompositorNotFullscreen", VRState_NotReady},
    {Error_CompositorNotRunning, "Error_CompositorNotRunning", VRState_NotReady},
    {Error_CompositorTooManyRunning, "Error_CompositorTooManyRunning", VRState_NotReady},
    {Error_ZentraNotRunning, "Error_ZentraNotRunning", VRState_NotReady},
    {Error_TrackHubNotRunning, "Error_TrackHubNotRunning", VRState_NotReady},
    {Error_Chaperone_Error, "Error_Chaperone_Error", VRState_NotReady},
    {Error_TrackingDevice_NotValid, "Error_TrackingDevice_NotValid", VRState_Off},
    {Error_FarspireEvent, "Error_FarspireEvent", VRState_NotReady},
    {Error_LumetraServiceNotInstalled, "Error_LumetraServiceNotInstalled", VRState_NotReady},
}};

const StatusErrorEntry_t* FindStatusError(int32_t nCode) {
    for (const StatusErrorEntry_t& entry : k_statusErrors) {
        if (entry.nCode == nCode)
            return &entry;
    }
    return nullptr;
}

/// Calibration states of the play area.
constexpr int32_t k_nChaperoneOk = 1;
constexpr int32_t k_nFirstChaperoneWarning = 100;
constexpr int32_t k_nChaperoneUniverseInvalid = 200;

} // namespace

const char* GetStatusErrorName(int32_t nCode) {
    const StatusErrorEntry_t* pEntry = FindStatusError(nCode);
    return pEntry ? pEntry->pchName : "";
}

EVRState StatusErrorToVRState(int32_t nCode) {
    const StatusErrorEntry_t* pEntry = FindStatusError(nCode);
    return pEntry ? pEntry->eState : VRState_Off;
}

CQVRSystemStatus::CQVRSystemStatus(CQVRStatusController& controller)
    : m_controller(controller), m_pTenSecondsTimer(new QTimer(this)) {
    m_bPoseCheckEnabled = !QCoreApplication::arguments().contains("-noposewarning");
    m_pTenSecondsTimer->setSingleShot(true);
    connect(m_pTenSecondsTimer, &QTimer::timeout, this, [this] {
        m_bTenSecondsPassed = true;
        emit SIG_TenSecondsSinceStartup();
    });
    m_pTenSecondsTimer->start(k_nTenSecondsMs);
}

bool CQVRSystemStatus::SetState(int32_t nCode, int32_t nDetail) {
    if (nCode != m_nStateCode || nDetail != m_nStateDetail || m_bChanged) {
        m_bChanged = false;
        m_eLevel = StatusErrorToVRState(nCode);
        m_nStateCode = nCode;
        m_nStateDetail = nDetail;
        emit SIG_StatusChanged();
    }
    return m_eLevel == VRState_Ready;
}

EVRState CQVRSystemStatus::GetVRState() const {
    if (m_eLevel != VRState_Ready || m_ulWarnings == 0)
        return m_eLevel;
    if (!(m_ulWarnings & StatusWarning_TrackingDevice_NoPose))
        return VRState_ReadyWithAlert;
    return m_ulWarnings == StatusWarning_TrackingDevice_NoPose ? VRState_Searching
                                                               : VRState_SearchingWithAlert;
}

void CQVRSystemStatus::AddWarning(uint64_t ulBit) {
    if (m_ulWarnings & ulBit)
        return;
    m_ulWarnings |= ulBit;
    m_bChanged = true;
    LogInfo("[Status Warning Added] %s\n",
            CQVRStatusController::GetStatusWarningName(ulBit).toUtf8().constData());
}

void CQVRSystemStatus::RemoveWarning(uint64_t ulBit) {
    if (!(m_ulWarnings & ulBit))
        return;
    m_ulWarnings &= ~ulBit;
    m_bChanged = true;
    LogInfo("[Status Warning Removed] %s\n",
            CQVRStatusController::GetStatusWarningName(ulBit).toUtf8().constData());
}

void CQVRSystemStatus::SetForcedState(int32_t nCode, int32_t nDetail) {
    m_nForcedCode = nCode;
    m_nForcedDetail = nDetail;
}

void CQVRSystemStatus::OnStatusChecked() {
    if (m_controller.AreStatusChecksSuspended())
        return;
    if (m_controller.IsSafeModeEnabled())
        m_controller.AddDismissableWarning(DismissableWarning_LumetraInSafeMode, {});
    if (m_nForcedCode != 0 || m_nForcedDetail != 0) {
        SetState(m_nForcedCode, m_nForcedDetail);
        return;
    }
    CQVRController* pConnection = CQVRController::Instance();
    if (const EVRInitError eError = pConnection->GetCurrentInitError()) {
        SetState(Error_NoHMDAvailable, eError);
        return;
    }
    if (!CheckCompositor() || !CheckPlayArea())
        return;
    if (!IsProcessRunningByName("trackhub")) {
        SetState(Error_TrackHubNotRunning, pConnection->GetCurrentInitError());
        return;
    }
    if (!CheckHeadset())
        return;
    if (m_controller.IsTrackingStateOpen() || m_bTenSecondsPassed)
        SetState(Error_None, 0);
}

bool CQVRSystemStatus::CheckCompositor() {
    CQVRController* pConnection = CQVRController::Instance();
    const int32_t nError = pConnection->GetCompositorInitError();
    if (!pConnection->GetCompositor())
        return SetState(Error_NoCompositorAvailable, nError);
    const int nCount = m_controller.GetProcessCount("scenemixer.exe", false);
    if (nCount == 0 && !IsProcessRunningByName("scenemixer"))
        return SetState(Error_CompositorNotRunning, nError);
    // A system layer of its own runs in a second compositor process.
    IVRSettings* pSettings = VRSettings();
    const int nExpected =
        pSettings && pSettings->GetBool("dashboard", "standaloneSystemLayer") ? 2 : 1;
    if (nCount > nExpected)
        LogWithLevel(LogLevel_Warning, "Found %d scenemixer instances, expected %d", nCount,
                     nExpected);
    return true;
}

bool CQVRSystemStatus::CheckPlayArea() {
    IVRChaperone* pChaperone = VRChaperone();
    if (!pChaperone)
        return SetState(Error_Chaperone_Error, 0);
    int32_t nState = pChaperone->GetCalibrationState();
    if (!m_bTenSecondsPassed && nState == k_nChaperoneUniverseInvalid) {
        if (!std::exchange(m_bUniverseInvalidLogged, true))
            LogInfo("[Chaperone] The universe id is invalid, but the system did not run long "
                    "enough.\n");
        nState = k_nChaperoneOk;
    }
    m_nChaperoneState = nState;
    if (nState == k_nChaperoneOk) {
        RemoveWarning(StatusWarning_System_Chaperone_Warning);
    } else if (nState == k_nChaperoneUniverseInvalid) {
        if (m_controller.IsPoseValidOrNeverTracked(k_unTrackedDeviceIndex_Hmd))
            return SetState(Error_Chaperone_Error, 0);
    } else if (nState >= k_nFirstChaperoneWarning && nState < k_nChaperoneUniverseInvalid) {
        AddWarning(StatusWarning_System_Chaperone_Warning);
    } else if (nState > k_nChaperoneUniverseInvalid) {
        return SetState(Error_Chaperone_Error, 0);
    }
    return true;
}

bool CQVRSystemStatus::CheckHeadset() {
    const EVRInitError eError = CQVRController::Instance()->GetCurrentInitError();
    // The setting that fades the headset's picture on bad tracking also decides, once, whether a
    // headset without a pose is a problem worth showing.
    if (m_bPoseCheckEnabled && !m_bPoseSettingRead) {
        if (IVRSettings* pSettings = VRSettings()) {
            m_bPoseSettingRead = true;
            m_bPoseCheckEnabled = pSettings->GetBool("lumetra", "forceFadeOnBadTracking");
        }
    }
    if (m_bPoseCheckEnabled && m_controller.IsTrackingStateOpen() &&
        !m_controller.IsPoseValidOrNeverTracked(k_unTrackedDeviceIndex_Hmd)) {
        return SetState(Error_HMDDoesNotTrack, eError);
    }
    IVRSystem* pSystem = VRSystem();
    if (pSystem &&
        pSystem->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) == TrackedDeviceClass_HMD &&
        pSystem->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd) ==
            DeviceActivityLevel_Standby) {
        return SetState(Error_HMDInStandby, eError);
    }
    return true;
}
