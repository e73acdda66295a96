// The controller's update steps: the tracking system's update tool on the controller that reports
// the target's programming serial over USB, one retry for a failed step.

#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/firmware/firmwaresteps.h"

#include <QTimer>

const CQVRFirmwareWizard::DeviceKind_t& CQVRFirmwareWizard::ControllerKind() {
    static const DeviceKind_t s_kind = [] {
        DeviceKind_t kind{
            .eProgress = FirmwareWizard_State_Controller_Progress,
            .eSuccess = FirmwareWizard_State_Controller_Success,
            .eFail = FirmwareWizard_State_Controller_Fail,
            .pProbeTimer = &CQVRFirmwareWizard::m_pControllerProbeTimer,
            .pfnFinished = &CQVRFirmwareWizard::OnProcessFinishedControllerUpdate,
            .pfnError = &CQVRFirmwareWizard::OnProcessErrorControllerWithTransition,
            .pfnCancel = &CQVRFirmwareWizard::OnCancelControllerUpdate,
            .nRetryLimit = 1,
            .bMarksFailedWhenStepCannotBegin = true,
            .pfnListSerials = &ListControllerSerialNumbers,
            .pProbedSerial = &FirmwareDeviceRecord::programmingTarget,
            .pchProbeLog = "%d: Probe for controller with serial %s. Found controllers: %d\n",
            .steps = {},
        };
        kind.steps[FirmwareWizard_UpdateType_SentrelFPGAUpdate] =
            &CQVRFirmwareWizard::OnStartControllerSentrelFPGAUpdate;
        kind.steps[FirmwareWizard_UpdateType_RadioUpdate] =
            &CQVRFirmwareWizard::OnStartControllerRadioUpdate;
        kind.steps[FirmwareWizard_UpdateType_VRCUpdate] =
            &CQVRFirmwareWizard::OnStartControllerVRCUpdate;
        kind.steps[FirmwareWizard_UpdateType_EnterBootloaderMode] =
            &CQVRFirmwareWizard::OnControllerEnterBootloaderMode;
        kind.steps[FirmwareWizard_UpdateType_ExitBootloaderMode] =
            &CQVRFirmwareWizard::OnControllerExitBootloaderMode;
        kind.steps[FirmwareWizard_UpdateType_SentrelV3Recovery] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelV3Recovery;
        kind.steps[FirmwareWizard_UpdateType_SentrelV3PeripheralUpdate] =
            &CQVRFirmwareWizard::OnStartControllerSentrelV3PeripheralUpdate;
        return kind;
    }();
    return s_kind;
}

void CQVRFirmwareWizard::StartNextControllerUpdate() {
    qDebug() << "CQVRFirmwareWizard::StartNextControllerUpdate";
    StartNextDeviceUpdate(ControllerKind());
}

void CQVRFirmwareWizard::OnProbeForControllerWithSerialNumberTarget() {
    ProbeForSerialNumber(ControllerKind());
}

void CQVRFirmwareWizard::OnStartControllerRadioUpdate() {
    RunSentrelStep(ControllerKind(), "CQVRFirmwareWizard::OnStartControllerRadioUpdate", "Radio",
                   "-rn", m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateController, "Controller Radio Update: %s\n");
}

void CQVRFirmwareWizard::OnStartControllerVRCUpdate() {
    RunSentrelStep(ControllerKind(), "CQVRFirmwareWizard::OnStartControllerVRCUpdate", "VRC", "-Mn",
                   m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateController, "Controller VRC Update: %s\n");
}

void CQVRFirmwareWizard::OnStartControllerSentrelFPGAUpdate() {
    RunSentrelStep(ControllerKind(), "CQVRFirmwareWizard::OnStartControllerSentrelFPGAUpdate",
                   "SentrelFPGA", "-fn", m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateController,
                   "Controller Sentrel FPGA Update: %s\n");
}

void CQVRFirmwareWizard::OnStartControllerSentrelV3PeripheralUpdate() {
    RunSentrelStep(ControllerKind(),
                   "CQVRFirmwareWizard::OnStartControllerSentrelV3PeripheralUpdate",
                   "PeripheralApplication", "--target=peripheral",
                   m_pTarget ? m_pTarget->programmingTarget : QString(), false,
                   "Controller Peripheral MCU Update: %s\n");
}

void CQVRFirmwareWizard::OnControllerEnterBootloaderMode() {
    RunBootloaderStep(ControllerKind(), "CQVRFirmwareWizard::OnControllerEnterBootloaderMode",
                      true);
}

void CQVRFirmwareWizard::OnControllerExitBootloaderMode() {
    RunBootloaderStep(ControllerKind(), "CQVRFirmwareWizard::OnControllerExitBootloaderMode",
                      false);
}

void CQVRFirmwareWizard::OnProcessFinishedControllerUpdate(int exitCode,
                                                           QProcess::ExitStatus exitStatus) {
    qDebug() << "CQVRFirmwareWizard::OnProcessFinishedControllerUpdate";
    if (TakeProcessOutcome())
        FinishDeviceStep(ControllerKind(), exitCode, exitStatus);
}

void CQVRFirmwareWizard::OnProcessErrorControllerWithTransition(QProcess::ProcessError error) {
    qDebug() << "CQVRFirmwareWizard::OnProcessErrorControllerWithTransition";
    if (TakeProcessOutcome())
        FailToolProcess(ControllerKind(), error);
}
