// The feature actions that are not part of this build yet: each says so in the log and does
// nothing else. Each goes from here as its own file defines it.

#include "statuspanel/controller/statuspanelcontroller.h"

#include "vrcore/log.h"

namespace {

bool Pending(const char* pchName) {
    LogInfo("[System] %s is not yet available\n", pchName);
    return false;
}

} // namespace

void CQStatusPanelController::StartQuarnClient() {
    Pending("StartQuarnClient");
}
void CQStatusPanelController::SetLayoutWidgetsVisible(QLayout*, bool) {
    Pending("SetLayoutWidgetsVisible");
}
void CQStatusPanelController::OnBrowseCraftyardItemAction() {
    Pending("OnBrowseCraftyardItemAction");
}
void CQStatusPanelController::OnShowUploadCraftyardItemDialogAction() {
    Pending("OnShowUploadCraftyardItemDialogAction");
}
void CQStatusPanelController::OnShowEditCraftyardItemDialogAction() {
    Pending("OnShowEditCraftyardItemDialogAction");
}
void CQStatusPanelController::OnRunCraftyardToolsAction() {
    Pending("OnRunCraftyardToolsAction");
}
void CQStatusPanelController::OnViewCraftyardWikiAction() {
    Pending("OnViewCraftyardWikiAction");
}
void CQStatusPanelController::OnAboutToShowCraftyardMenu() {
    Pending("OnAboutToShowCraftyardMenu");
}
void CQStatusPanelController::OnAboutToShowTrayMenu() {
    Pending("OnAboutToShowTrayMenu");
}
void CQStatusPanelController::OnAboutToShowDevicesMenu() {
    Pending("OnAboutToShowDevicesMenu");
}
void CQStatusPanelController::OnAboutToShowDeveloperMenu() {
    Pending("OnAboutToShowDeveloperMenu");
}
void CQStatusPanelController::OnAboutToShowWebDevToolsMenu() {
    Pending("OnAboutToShowWebDevToolsMenu");
}
void CQStatusPanelController::OnSettingsAction() {
    Pending("OnSettingsAction");
}
void CQStatusPanelController::OnShowControllerBindingAction() {
    Pending("OnShowControllerBindingAction");
}
void CQStatusPanelController::OnShowManageTrackersAction() {
    Pending("OnShowManageTrackersAction");
}
void CQStatusPanelController::OnOpenDebugCommands() {
    Pending("OnOpenDebugCommands");
}
void CQStatusPanelController::OnOpenWebDevTools(int) {
    Pending("OnOpenWebDevTools");
}
void CQStatusPanelController::OnOpenWebConsole() {
    Pending("OnOpenWebConsole");
}
void CQStatusPanelController::OnOpenOverlayViewer() {
    Pending("OnOpenOverlayViewer");
}
void CQStatusPanelController::OnOpenFrameTiming() {
    Pending("OnOpenFrameTiming");
}
void CQStatusPanelController::OnOpenSystemReportViewer() {
    Pending("OnOpenSystemReportViewer");
}
void CQStatusPanelController::OnCreateSystemReportAction() {
    Pending("OnCreateSystemReportAction");
}
void CQStatusPanelController::OnSystemReportReady() {
    Pending("OnSystemReportReady");
}
void CQStatusPanelController::OnDisplayFrameTimingAction() {
    Pending("OnDisplayFrameTimingAction");
}
void CQStatusPanelController::OnReportABugAction() {
    Pending("OnReportABugAction");
}
void CQStatusPanelController::OnCrashAction() {
    Pending("OnCrashAction");
}
void CQStatusPanelController::OnRecenterAction() {
    Pending("OnRecenterAction");
}
void CQStatusPanelController::OnBluetoothSettingsAction() {
    Pending("OnBluetoothSettingsAction");
}
void CQStatusPanelController::OnBaseStationSettingsAction() {
    Pending("OnBaseStationSettingsAction");
}
void CQStatusPanelController::OnAboutAction() {
    Pending("OnAboutAction");
}
void CQStatusPanelController::OnShowKnockKnockAction() {
    Pending("OnShowKnockKnockAction");
}
void CQStatusPanelController::OnDoKnockKnockAction() {
    Pending("OnDoKnockKnockAction");
}
void CQStatusPanelController::OnIconActivated(QSystemTrayIcon::ActivationReason) {
    Pending("OnIconActivated");
}
void CQStatusPanelController::OnStatusMinimizeToTrayChanged(bool) {
    Pending("OnStatusMinimizeToTrayChanged");
}
void CQStatusPanelController::OnDesktopMightBeVisible() {
    Pending("OnDesktopMightBeVisible");
}
void CQStatusPanelController::OnDesktopMightBeHidden() {
    Pending("OnDesktopMightBeHidden");
}
void CQStatusPanelController::OnConsoleOpened(vr::WebConsoleHandle_t) {
    Pending("OnConsoleOpened");
}
void CQStatusPanelController::OnConsoleClosed(vr::WebConsoleHandle_t) {
    Pending("OnConsoleClosed");
}
void CQStatusPanelController::CheckDismissableWarningsAtInit() {
    Pending("CheckDismissableWarningsAtInit");
}
void CQStatusPanelController::CheckDismissableWarningsAtStartup() {
    Pending("CheckDismissableWarningsAtStartup");
}
void CQStatusPanelController::OnFirmwareWizardAction() {
    Pending("OnFirmwareWizardAction");
}
void CQStatusPanelController::OnHMDFirmwareMandatoryUpdate() {
    Pending("OnHMDFirmwareMandatoryUpdate");
}
void CQStatusPanelController::OnHMDFirmwareRecovery() {
    Pending("OnHMDFirmwareRecovery");
}
void CQStatusPanelController::OnSentrelFirmwareRecovery() {
    Pending("OnSentrelFirmwareRecovery");
}
void CQStatusPanelController::OnControllerFirmwareRecovery() {
    Pending("OnControllerFirmwareRecovery");
}
void CQStatusPanelController::OnDongleFirmwareRecovery() {
    Pending("OnDongleFirmwareRecovery");
}
void CQStatusPanelController::OnDongleV2FirmwareRecovery() {
    Pending("OnDongleV2FirmwareRecovery");
}
void CQStatusPanelController::OnGenericTrackerFirmwareRecovery() {
    Pending("OnGenericTrackerFirmwareRecovery");
}
void CQStatusPanelController::OnSentrelV3FirmwareRecovery() {
    Pending("OnSentrelV3FirmwareRecovery");
}
void CQStatusPanelController::OnOnyxaCameraFirmwareRecovery() {
    Pending("OnOnyxaCameraFirmwareRecovery");
}
void CQStatusPanelController::OnPairingWizardAction() {
    Pending("OnPairingWizardAction");
}
void CQStatusPanelController::OnAboutToShowRecentPlaylistMenu() {
    Pending("OnAboutToShowRecentPlaylistMenu");
}
void CQStatusPanelController::OnRecentPlaylistPlayerAction() {
    Pending("OnRecentPlaylistPlayerAction");
}
void CQStatusPanelController::OnClearRecentPlaylistPlayerAction() {
    Pending("OnClearRecentPlaylistPlayerAction");
}
void CQStatusPanelController::OnOpenPlaylistPlayerAction() {
    Pending("OnOpenPlaylistPlayerAction");
}
void CQStatusPanelController::OnRunPlaylistPlayerAction() {
    Pending("OnRunPlaylistPlayerAction");
}
