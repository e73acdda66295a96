// The firmware update wizard from the devices menu and for devices whose firmware must be
// recovered, and the pairing page.

#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/firmware/firmwarewizard.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"

namespace {

/// The settings user interface's page for pairing devices.
constexpr vr::EShowUIPage k_ePairingPage = vr::EShowUIPage(3);

// The way into the wizard shared by the slots below, which differ only in the device and the
// recovery type they pass.
void StartFirmwareUpdate(int nDevice, EFirmwareRecoveryType eRecovery) {
    CQVRFirmwareWizard::Instance()->StartFirmwareUpdate(nDevice, eRecovery);
}

} // namespace

// Covers all devices at once with no recovery, which makes it the ordinary update.
void CQStatusPanelController::OnFirmwareWizardAction() {
    StartFirmwareUpdate(CQVRFirmwareWizard::k_nAllDevices, FirmwareRecovery_None);
}

// Names one device, number 0, but no recovery type, so it asks for a normal update and not for a
// recovery.
void CQStatusPanelController::OnHMDFirmwareMandatoryUpdate() {
    StartFirmwareUpdate(0, FirmwareRecovery_None);
}

// This slot and the recovery slots after it all pass device 0; the recovery type alone tells the
// wizard which kind of hardware is meant. Another kind needs its own EFirmwareRecoveryType value
// and a slot like these.
void CQStatusPanelController::OnHMDFirmwareRecovery() {
    StartFirmwareUpdate(0, FirmwareRecovery_HMD);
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

// Without the runtime's internal interface there is no page to show, and the action ends without
// doing anything.
void CQStatusPanelController::OnPairingWizardAction() {
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
        pInternal->ShowUI(k_ePairingPage);
}
