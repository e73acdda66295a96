/*
 * Answers the status window's questions about the app by passing them to CQStatusPanelController
 * or the state texts of systemstate, and carries out the window's shortcuts the same way. The hub
 * keeps no state of its own, so an answer reflects the controller at the moment of the call. Some
 * calls go to static queries, others dereference the controller's Instance(), so the controller
 * has to exist before those are made.
 */
#include "statuspanel/core/statuspanelwindowhub.h"

#include "statuspanel/basestations/showandactivatewindow.h"
#include "statuspanel/basestations/windows/basestationtester.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/core/systemstate.h"
#include "statuspanel/diagnostics/bugreporter.h"

// Built on the first call and kept until the process ends, so callers may hold the reference.
CStatusPanelWindowHub& CStatusPanelWindowHub::Instance() {
    static CStatusPanelWindowHub s_hub;
    return s_hub;
}

int CStatusPanelWindowHub::GetSystemState() const {
    return CQStatusPanelController::GetSystemState();
}

QString CStatusPanelWindowHub::GetStateText(int nDisplayState) const {
    return GetSystemStateText(nDisplayState);
}

QString CStatusPanelWindowHub::GetStateApplicationText(int nDisplayState) const {
    return GetSystemStateApplicationText(nDisplayState);
}

bool CStatusPanelWindowHub::IsFirstSetup() const {
    return CQStatusPanelController::IsFirstSetup();
}

bool CStatusPanelWindowHub::IsRoomSetupRunning() const {
    return CQStatusPanelController::IsRoomSetupRunning();
}

// One of the four conditions is enough: a system that is paused but neither in setup, restarting
// nor shutting down still gives true.
bool CStatusPanelWindowHub::HoldsStatusFrames() const {
    return CQStatusPanelController::IsInSetupMode() ||
           CQStatusPanelController::IsSystemRestarting() ||
           CQStatusPanelController::IsSystemShuttingDown() ||
           CQStatusPanelController::IsSystemPaused();
}

bool CStatusPanelWindowHub::AreStatusAlertsAllowed() const {
    return CQStatusPanelController::Instance()->AreStatusAlertsAllowed();
}

bool CStatusPanelWindowHub::AreDismissableWarningsEnabled() const {
    return CQStatusPanelController::Instance()->AreDismissableWarningsEnabled();
}

bool CStatusPanelWindowHub::IsContextMenuAllowed() const {
    return CQStatusPanelController::IsSystemInNormalState();
}

bool CStatusPanelWindowHub::RequestSystemShutdown() {
    return CQStatusPanelController::Instance()->RequestSystemShutdown_UserCanCancel();
}

void CStatusPanelWindowHub::ToggleHeadsetView() {
    CQStatusPanelController::Instance()->OnToggleHeadsetView();
}

// The static initializer runs once, so the reporter is connected to the state signal a single time
// however often this is called. A plain connect on each call would deliver every state change
// several times.
CQVRBugReporter* StatusPanelBugReporter() {
    static CQVRBugReporter* s_pReporter = [] {
        CQVRBugReporter* pReporter = CQVRBugReporter::Instance();
        QObject::connect(CQStatusPanelController::Instance(),
                         &CQStatusPanelController::SIG_LumetraSystemStateChanged, pReporter,
                         &CQVRBugReporter::OnLumetraSystemStateChanged);
        return pReporter;
    }();
    return s_pReporter;
}

void CStatusPanelWindowHub::ShowBugReporter() {
    if (IsBugReporterAvailable(StatusPanelBugReporter()))
        StatusPanelBugReporter()->ShowBugReporter();
}

// The tester passes the same availability check as the bug reporter, here asked with the status
// window, which is also handed to the tester's Instance.
void CStatusPanelWindowHub::ShowBaseStationTester() {
    QWidget* pWindow = CQStatusPanelController::Instance()->GetStatusWindow();
    if (IsBugReporterAvailable(pWindow))
        ShowAndActivateWindow(CQBaseStationTester::Instance(pWindow));
}
