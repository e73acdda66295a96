#include "statuspanel/window/devicebuttons/systemstatusbutton.h"

#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"

CQSystemStatusButton::CQSystemStatusButton(QWidget* pParent, IStatusShowPopover* pHoverListener)
    : CQLumetraStatusButton(pParent, pHoverListener, 0) {}

bool CQSystemStatusButton::IsSystemStateShown(int nSystemState) {
    return nSystemState == vr::VRState_ReadyWithAlert || nSystemState == vr::VRState_NotReady ||
           nSystemState == vr::VRState_ReadyWithAlertLow;
}

int CQSystemStatusButton::GetState() const {
    const int nSystemState = CQVRStatusController::Instance()->GetSystemState();
    return IsSystemStateShown(nSystemState) ? nSystemState : m_nDisplayedState;
}

int CQSystemStatusButton::GetStatusError() const {
    const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
    return IsSystemStateShown(pSystem->GetVRState()) ? pSystem->GetStateCode()
                                                     : CQLumetraStatusButton::GetStatusError();
}

int CQSystemStatusButton::GetInitError() const {
    const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
    return IsSystemStateShown(pSystem->GetVRState()) ? pSystem->GetStateDetail()
                                                     : CQLumetraStatusButton::GetInitError();
}

bool CQSystemStatusButton::UpdateState(bool bChanged, bool bForce) {
    const CQVRSystemStatus* pSystem = CQVRStatusController::Instance()->GetSystemStatus();
    if (const int nChaperoneState = pSystem->GetChaperoneState();
        nChaperoneState != m_nLastChaperoneState) {
        bChanged = true;
        m_nLastChaperoneState = nChaperoneState;
    }
    return SetState(pSystem->GetVRState(), bChanged, bForce);
}
