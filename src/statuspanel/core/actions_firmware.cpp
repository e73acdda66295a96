// The firmware update wizard from the devices menu and for devices whose firmware must be
// recovered, and the pairing page.

#include "statuspanel/core/statuspanelcontroller.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

namespace {

/// What the firmware wizard is asked to do.
enum EFirmwareRecovery : int {
    FirmwareRecovery_None = 0,
    FirmwareRecovery_Headset = 1,
    FirmwareRecovery_Sentrel = 2,
    FirmwareRecovery_Controller = 3,
    FirmwareRecovery_Dongle = 4,
    FirmwareRecovery_DongleV2 = 5,
    FirmwareRecovery_GenericTracker = 6,
    FirmwareRecovery_SentrelV3 = 8,
    FirmwareRecovery_OnyxaCamera = 9,
};
constexpr int k_nAllDevices = -1;
/// The settings user interface's page for pairing devices.
constexpr vr::EShowUIPage k_ePairingPage = vr::EShowUIPage(3);

void StartFirmwareUpdate(int nDevice, EFirmwareRecovery eRecovery) {
    // The firmware wizard comes with the firmware pages.
    LogInfo("[System] The firmware wizard is not part of this build (device %d, recovery %d)\n",
            nDevice, int(eRecovery));
}

} // namespace

void CQStatusPanelController::OnFirmwareWizardAction() {
    StartFirmwareUpdate(k_nAllDevices, FirmwareRecovery_None);
}

void CQStatusPanelController::OnHMDFirmwareMandatoryUpdate() {
    StartFirmwareUpdate(0, FirmwareRecovery_None);
}

void CQStatusPanelController::OnHMDFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_Headset);
}

void CQStatusPanelController::OnSentrelFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_Sentrel);
}

void CQStatusPanelController::OnControllerFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_Controller);
}

void CQStatusPanelController::OnDongleFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_Dongle);
}

void CQStatusPanelController::OnDongleV2FirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_DongleV2);
}

void CQStatusPanelController::OnGenericTrackerFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_GenericTracker);
}

void CQStatusPanelController::OnSentrelV3FirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_SentrelV3);
}

void CQStatusPanelController::OnOnyxaCameraFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_OnyxaCamera);
}

void CQStatusPanelController::OnPairingWizardAction() {
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
        pInternal->ShowUI(k_ePairingPage);
}
