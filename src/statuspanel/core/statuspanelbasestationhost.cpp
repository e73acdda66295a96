/*
 * Answers the base-station code's questions about the system by asking the status panel
 * controller, and passes recovery requests to the firmware wizard. It keeps no state of its own,
 * so an answer always reflects the moment of the call.
 */
#include "statuspanel/core/statuspanelbasestationhost.h"

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"

CStatusPanelBaseStationHost& CStatusPanelBaseStationHost::Instance() {
    static CStatusPanelBaseStationHost s_host;
    return s_host;
}

bool CStatusPanelBaseStationHost::IsSystemShuttingDown() const {
    return CQStatusPanelController::IsSystemShuttingDown();
}

bool CStatusPanelBaseStationHost::IsSystemRestarting() const {
    return CQStatusPanelController::IsSystemRestarting();
}

bool CStatusPanelBaseStationHost::IsSystemStartingUp() const {
    return CQStatusPanelController::GetSystemState() == LumetraSystemState_Startup;
}

bool CStatusPanelBaseStationHost::IsSystemPaused() const {
    return CQStatusPanelController::IsSystemPaused();
}

QWidget* CStatusPanelBaseStationHost::GetStatusWindow() const {
    return CQStatusPanelController::Instance()->GetStatusWindow();
}

bool CStatusPanelBaseStationHost::StartBaseStationRecovery(uint64_t nHardwareId,
                                                           const QString& strAddress,
                                                           bool* pbStarted) {
    *pbStarted = CQVRFirmwareWizard::Instance()->StartBaseStationRecovery(nHardwareId, strAddress);
    // Always true here; whether recovery began is told only through pbStarted, which is written
    // without a check and so must point to a bool.
    return true;
}
