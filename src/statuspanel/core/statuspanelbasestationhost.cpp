#include "statuspanel/core/statuspanelbasestationhost.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/lumetrastatuswindow.h"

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

void CStatusPanelBaseStationHost::StartBaseStationUpdate(uint64_t nHardwareId,
                                                         const QString& strAddress) {
    // The station's firmware as the manifest names it; the controller refuses what the radio
    // cannot update.
    const QString strFirmware =
        QString::fromStdString(GetFirmwareManifestQuery().GetString(nHardwareId, "Firmware"));
    CQBaseStationController::Instance()->BaseStationFirmwareUpdate(
        nHardwareId, strAddress, BaseStationComponent_MCU, strFirmware);
}
