/*
 * Works out the headset button's state from both the headset and the whole system, where the base
 * class goes by the device. UpdateState picks the state, remembers the values that the next call
 * compares with, starts or stops the blink timer and hands over to SetState. While the timer runs,
 * OnStandbyAlertTimeout swaps the shown picture without changing the state. The blink count is
 * kept as a property of the timer.
 */
#include "statuspanel/window/devicebuttons/hmdstatusbutton.h"

#include "statuspanel/window/devicebuttons/systemstatusbutton.h"
#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"

#include <QTimer>

namespace {
constexpr char k_pchBlinkCounter[] = "_Counter";
}

CQHMDStatusButton::CQHMDStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener)
    : CQLumetraStatusButton(pParent, pHoverListener, 1), m_pStandbyAlertTimer(new QTimer(this)) {
    m_pStandbyAlertTimer->setInterval(k_nBlinkIntervalMs);
    m_pStandbyAlertTimer->setProperty(k_pchBlinkCounter, 0);
    connect(m_pStandbyAlertTimer, &QTimer::timeout, this,
            &CQHMDStatusButton::OnStandbyAlertTimeout);
}

uint64_t CQHMDStatusButton::GetWarnings() const {
    // The base class calls GetWarnings through the virtual, so the system's warnings also count
    // for its standby alert and its popover.
    uint64_t ulWarnings = CQLumetraStatusButton::GetWarnings();
    const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
    if (CQSystemStatusButton::IsSystemStateShown(pSystem->GetVRState()))
        ulWarnings |= pSystem->GetWarnings();
    return ulWarnings;
}

bool CQHMDStatusButton::UpdateState(bool bChanged, bool bForce) {
    int nState = vr::VRState_Off;
    int nActivityLevel = m_nLastActivityLevel;
    if (m_nTrackedDeviceIndex == -1) {
        bChanged = true;
    } else if (nActivityLevel = ReadActivityLevel();
               nActivityLevel == vr::DeviceActivityLevel_Standby) {
        // Entering standby counts as a change even when the caller saw none; staying in it does
        // not.
        bChanged = bChanged || m_nLastActivityLevel != vr::DeviceActivityLevel_Standby;
        nState = vr::VRState_Standby;
    } else {
        const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
        const CQVRTrackedObjectStatus* pHeadset = GetTrackedObjectStatus();
        const int nSystemState = pSystem->GetVRState();
        const int nHeadsetCode = pHeadset ? pHeadset->GetStateCode() : 0;
        // The system's not-ready state is taken over only when the headset has a state code of its
        // own; with code 0 the headset's own state is used below.
        if (nSystemState == vr::VRState_NotReady &&
            pSystem->GetStateCode() != Error_HMDDoesNotTrack && nHeadsetCode != 0) {
            nState = vr::VRState_NotReady;
            bChanged = bChanged || m_nLastSystemState != vr::VRState_NotReady ||
                       pSystem->GetChaperoneState() != m_nLastChaperoneState;
        } else if (pSystem->GetStateCode() == Error_HMDDoesNotTrack) {
            const uint64_t ulWarnings = GetWarnings();
            // A missing pose alone brings no alert here, as the headset is known not to track;
            // with any other warning bit set the alert variant is shown.
            nState = ulWarnings == 0 || ulWarnings == StatusWarning_TrackingDevice_NoPose
                         ? vr::VRState_Searching
                         : vr::VRState_SearchingWithAlert;
        } else {
            nState = pHeadset ? pHeadset->GetVRState() : vr::VRState_Undefined;
            if (nState == vr::VRState_Ready && nSystemState == vr::VRState_ReadyWithAlert)
                nState = vr::VRState_ReadyWithAlert;
        }
        // Remembered only while a headset is present and awake, so the first comparison after
        // standby is with the values from before it.
        m_nLastSystemState = nSystemState;
        m_nLastChaperoneState = pSystem->GetChaperoneState();
    }
    m_nLastActivityLevel = nActivityLevel;

    const bool bTimerRunning = m_pStandbyAlertTimer->isActive();
    if (nState == vr::VRState_Standby && !bTimerRunning) {
        m_pStandbyAlertTimer->setProperty(k_pchBlinkCounter, 0);
        m_pStandbyAlertTimer->start();
    } else if (nState != vr::VRState_Standby && bTimerRunning) {
        m_pStandbyAlertTimer->stop();
    }
    return SetState(nState, bChanged, bForce);
}

void CQHMDStatusButton::OnStandbyAlertTimeout() {
    const CQVRTrackedObjectStatus* pHeadset =
        CQVRStatusController::Instance()->GetTrackedObjectStatus(vr::k_unTrackedDeviceIndex_Hmd);
    int32_t nError = 0;
    if (GetState() != vr::VRState_Standby || m_pStandbyAlertIcon || !pHeadset ||
        !pHeadset->GetBoolProperty(vr::Prop_Firmware_UpdateAvailable_Bool, &nError) ||
        nError != 0) {
        return;
    }
    const int nCounter = m_pStandbyAlertTimer->property(k_pchBlinkCounter).toInt() + 1;
    m_pStandbyAlertTimer->setProperty(k_pchBlinkCounter, nCounter);
    // Odd counts show the alert picture and even ones the state's own (-1), so a full blink takes
    // two ticks, 1000 ms at 500 ms each.
    ShowStateIcon(nCounter % 2 == 1 ? vr::VRState_ReadyWithAlert : -1);
}
