// The device steps' side of the wizard, for a build that lacks them: every step reports that it
// cannot run, so that the state machine still ends each path in its Fail state.

#include "statuspanel/firmware/device/basestationwiredupdatethread.h"
#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/firmware/firmwarewizard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

EFirmwareWizardState FailStateOf(int32_t nDeviceClass) {
    switch (nDeviceClass) {
    case 2:
        return FirmwareWizard_State_Controller_Fail;
    case 3:
        return FirmwareWizard_State_GenericTracker_Fail;
    case 4:
        return FirmwareWizard_State_BaseStation_WirelessFail;
    default:
        return FirmwareWizard_State_Headset_Fail;
    }
}

} // namespace

CQBaseStationWiredUpdateThread::CQBaseStationWiredUpdateThread(CVRLog* pLog, QObject* pParent)
    : QThread(pParent), m_pLog(pLog) {}

CQBaseStationWiredUpdateThread::~CQBaseStationWiredUpdateThread() {
    wait();
}

void CQBaseStationWiredUpdateThread::run() {
    emit SIG_WiredUpdateFinished(false);
}

std::vector<BootloaderDevice_t> ProbeBootloaderDevices() {
    return {};
}

#define FW_UNBUILT_STEP(name)                                                                      \
    void CQVRFirmwareWizard::name() {                                                              \
        m_log.Log("%s: the device steps are not part of this build\n", #name);                     \
        m_eFailure = FirmwareWizard_Failure_CouldNotStartCurrentUpdate;                            \
        SetState(FailStateOf(m_pTarget ? m_pTarget->deviceClass : 1));                             \
    }
FW_UNBUILT_STEP(OnProbeForControllerWithSerialNumberTarget)
FW_UNBUILT_STEP(OnStartControllerVRCUpdate)
FW_UNBUILT_STEP(OnStartControllerSentrelFPGAUpdate)
FW_UNBUILT_STEP(OnStartControllerRadioUpdate)
FW_UNBUILT_STEP(OnControllerEnterBootloaderMode)
FW_UNBUILT_STEP(OnControllerExitBootloaderMode)
FW_UNBUILT_STEP(OnStartControllerSentrelV3PeripheralUpdate)
FW_UNBUILT_STEP(OnProbeForGenericTrackerWithSerialNumberTarget)
FW_UNBUILT_STEP(OnStartGenericTrackerVRCUpdate)
FW_UNBUILT_STEP(OnStartGenericTrackerSentrelFPGAUpdate)
FW_UNBUILT_STEP(OnStartGenericTrackerRadioUpdate)
FW_UNBUILT_STEP(OnGenericTrackerEnterBootloaderMode)
FW_UNBUILT_STEP(OnGenericTrackerExitBootloaderMode)
FW_UNBUILT_STEP(OnProbeForHeadsetWithSerialNumberTarget)
FW_UNBUILT_STEP(OnStartHeadsetSentrelUpdate)
FW_UNBUILT_STEP(OnStartHeadsetSentrelFPGAUpdate)
FW_UNBUILT_STEP(OnStartHeadsetSentrelRecovery)
FW_UNBUILT_STEP(OnStartHeadsetCameraUpdate)
FW_UNBUILT_STEP(OnStartHeadsetCameraRecovery)
FW_UNBUILT_STEP(OnStartHeadsetDisplayUpdate)
FW_UNBUILT_STEP(OnStartHeadsetDisplayFPGAUpdate)
FW_UNBUILT_STEP(OnStartHeadsetAudioUpdate)
FW_UNBUILT_STEP(OnStartHeadsetDongleUpdate)
FW_UNBUILT_STEP(OnStartHeadsetDongleV2Update)
FW_UNBUILT_STEP(OnStartHeadsetAudioBridgeUpdate)
FW_UNBUILT_STEP(OnStartHeadsetImageBridgeUpdate)
FW_UNBUILT_STEP(OnStartHeadsetSentrelV3Recovery)
FW_UNBUILT_STEP(OnProbeForBaseStationDrives)
FW_UNBUILT_STEP(OnBaseStationWirelessUpdate_Bootloader)
FW_UNBUILT_STEP(OnBaseStationWirelessUpdate_Radio)
FW_UNBUILT_STEP(OnBaseStationWirelessUpdate_MCU)
FW_UNBUILT_STEP(OnBaseStationWiredUpdate_MCU)
FW_UNBUILT_STEP(StartNextHeadsetUpdate)
FW_UNBUILT_STEP(StartNextControllerUpdate)
FW_UNBUILT_STEP(StartNextGenericTrackerUpdate)
#undef FW_UNBUILT_STEP

void CQVRFirmwareWizard::StartNextBaseStationUpdate(bool bWired) {
    m_log.Log("StartNextBaseStationUpdate: the device steps are not part of this build\n");
    m_eFailure = FirmwareWizard_Failure_CouldNotStartCurrentUpdate;
    SetState(bWired ? FirmwareWizard_State_BaseStation_WiredFail
                    : FirmwareWizard_State_BaseStation_WirelessFail);
}

void CQVRFirmwareWizard::OnProcessErrorControllerWithTransition(QProcess::ProcessError) {}
void CQVRFirmwareWizard::OnProcessFinishedControllerUpdate(int, QProcess::ExitStatus) {}
void CQVRFirmwareWizard::OnProcessErrorGenericTrackerWithTransition(QProcess::ProcessError) {}
void CQVRFirmwareWizard::OnProcessFinishedGenericTrackerUpdate(int, QProcess::ExitStatus) {}
void CQVRFirmwareWizard::OnProcessErrorHeadsetWithTransition(QProcess::ProcessError) {}
void CQVRFirmwareWizard::OnProcessFinishedHeadsetUpdate(int, QProcess::ExitStatus) {}
void CQVRFirmwareWizard::OnProcessFinishedGetSentrelHardwareId(int, QProcess::ExitStatus) {}
void CQVRFirmwareWizard::OnReadyReadStandardOutput() {}
void CQVRFirmwareWizard::OnReadyReadStandardError() {}
void CQVRFirmwareWizard::OnWirelessFirmwareUpdateFinished(QString, EBaseStationComponent_t,
                                                          EBaseStationWirelessError_t) {}
void CQVRFirmwareWizard::OnWirelessFirmwareUpdateProgress(EDFUProgress_t, int) {}
void CQVRFirmwareWizard::OnBaseStationWiredUpdateFinished(bool) {}

void CQVRFirmwareWizard::OnDeleteProcess() {
    if (QObject* pProcess = sender())
        pProcess->deleteLater();
}

void CQVRFirmwareWizard::Delay(int nMilliseconds) {
    m_log.Log("Delaying for %d milliseconds...\n", nMilliseconds);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < nMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    m_log.Log("Delay done\n");
}
