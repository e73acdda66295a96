// The generic tracker's update steps: as the controller's, with the tracker's own options of the
// tracking system's update tool.

#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/firmware/firmwaresteps.h"

#include <QTimer>

// Describes the generic tracker to the wizard's shared update code in one table of states, limits
// and callbacks, and supplies several of the handlers it points to. StartNextGenericTrackerUpdate
// passes the table to StartNextDeviceUpdate, the step handlers pass the same table when they
// launch a step, and the finish and error handlers pass it on with the process outcome. The step
// handlers that run the tool on a serial read it from m_pTarget, which may be null. The table is
// built on the first call and stays constant, so references to it remain valid.
const CQVRFirmwareWizard::DeviceKind_t& CQVRFirmwareWizard::TrackerKind() {
    static const DeviceKind_t s_kind = [] {
        // Timers, serial and handlers are given as pointers to members, since the table is shared
        // and static: the wizard or device record has to be supplied at the point of use.
        DeviceKind_t kind{
            .eProgress = FirmwareWizard_State_GenericTracker_Progress,
            .eSuccess = FirmwareWizard_State_GenericTracker_Success,
            .eFail = FirmwareWizard_State_GenericTracker_Fail,
            .pProbeTimer = &CQVRFirmwareWizard::m_pTrackerProbeTimer,
            .pfnFinished = &CQVRFirmwareWizard::OnProcessFinishedGenericTrackerUpdate,
            .pfnError = &CQVRFirmwareWizard::OnProcessErrorGenericTrackerWithTransition,
            .pfnCancel = &CQVRFirmwareWizard::OnCancelGenericTrackerUpdate,
            .nRetryLimit = 1,
            .bMarksFailedWhenStepCannotBegin = true,
            .pfnListSerials = &ListTrackerSerialNumbers,
            .pProbedSerial = &FirmwareDeviceRecord::programmingTarget,
            .pchProbeLog = "%d: Probe for tracker with serial %s. Found trackers: %d\n",
            .steps = {},
        };
        kind.steps[FirmwareWizard_UpdateType_SentrelFPGAUpdate] =
            &CQVRFirmwareWizard::OnStartGenericTrackerSentrelFPGAUpdate;
        kind.steps[FirmwareWizard_UpdateType_RadioUpdate] =
            &CQVRFirmwareWizard::OnStartGenericTrackerRadioUpdate;
        kind.steps[FirmwareWizard_UpdateType_VRCUpdate] =
            &CQVRFirmwareWizard::OnStartGenericTrackerVRCUpdate;
        kind.steps[FirmwareWizard_UpdateType_EnterBootloaderMode] =
            &CQVRFirmwareWizard::OnGenericTrackerEnterBootloaderMode;
        kind.steps[FirmwareWizard_UpdateType_ExitBootloaderMode] =
            &CQVRFirmwareWizard::OnGenericTrackerExitBootloaderMode;
        // The one step borrowed from the headset: its handler gets no argument that says it was
        // reached through the tracker's table.
        kind.steps[FirmwareWizard_UpdateType_SentrelV3Recovery] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelV3Recovery;
        return kind;
    }();
    return s_kind;
}

void CQVRFirmwareWizard::StartNextGenericTrackerUpdate() {
    qDebug() << "CQVRFirmwareWizard::StartNextGenericTrackerUpdate";
    StartNextDeviceUpdate(TrackerKind());
}

void CQVRFirmwareWizard::OnProbeForGenericTrackerWithSerialNumberTarget() {
    ProbeForSerialNumber(TrackerKind());
}

void CQVRFirmwareWizard::OnStartGenericTrackerRadioUpdate() {
    // With no target the serial becomes an empty string and the multi-update flag false, so the
    // null check here prevents a crash but does not stop the step from being handed on.
    RunSentrelStep(TrackerKind(), "CQVRFirmwareWizard::OnStartGenericTrackerRadioUpdate", "Radio",
                   "-rnt", m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateTracker, "Tracker Radio Update: %s\n");
}

void CQVRFirmwareWizard::OnStartGenericTrackerVRCUpdate() {
    // Differs from the radio step only in its names, option and log text, so a change to how the
    // target is passed belongs in all three of these steps.
    RunSentrelStep(TrackerKind(), "CQVRFirmwareWizard::OnStartGenericTrackerVRCUpdate", "VRC",
                   "-Mnt", m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateTracker, "Tracker VRC Update: %s\n");
}

void CQVRFirmwareWizard::OnStartGenericTrackerSentrelFPGAUpdate() {
    RunSentrelStep(TrackerKind(), "CQVRFirmwareWizard::OnStartGenericTrackerSentrelFPGAUpdate",
                   "SentrelFPGA", "-fnt", m_pTarget ? m_pTarget->programmingTarget : QString(),
                   m_pTarget && m_pTarget->multiUpdateTracker, "Tracker Sentrel FPGA Update: %s\n");
}

void CQVRFirmwareWizard::OnGenericTrackerEnterBootloaderMode() {
    // The last argument picks the direction: true enters bootloader mode, false in the next method
    // leaves it.
    RunBootloaderStep(TrackerKind(), "CQVRFirmwareWizard::OnGenericTrackerEnterBootloaderMode",
                      true);
}

void CQVRFirmwareWizard::OnGenericTrackerExitBootloaderMode() {
    RunBootloaderStep(TrackerKind(), "CQVRFirmwareWizard::OnGenericTrackerExitBootloaderMode",
                      false);
}

void CQVRFirmwareWizard::OnProcessFinishedGenericTrackerUpdate(int exitCode,
                                                               QProcess::ExitStatus exitStatus) {
    qDebug() << "CQVRFirmwareWizard::OnProcessFinishedGenericTrackerUpdate";
    // The outcome has to be taken before it is acted on. When TakeProcessOutcome returns false the
    // exit code is dropped and the step is not finished from here.
    if (TakeProcessOutcome())
        FinishDeviceStep(TrackerKind(), exitCode, exitStatus);
}

void CQVRFirmwareWizard::OnProcessErrorGenericTrackerWithTransition(QProcess::ProcessError error) {
    qDebug() << "CQVRFirmwareWizard::OnProcessErrorGenericTrackerWithTransition";
    // Same gate as in the finished handler, so an error goes on to FailToolProcess only if its
    // outcome could be taken.
    if (TakeProcessOutcome())
        FailToolProcess(TrackerKind(), error);
}
