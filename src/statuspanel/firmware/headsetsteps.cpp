// The headset's update steps: the tracking system's update tool for its own firmware and the
// dongle's, the headset tool for the display, audio, bridges and camera, and the dongle tool for
// the second-generation dongle. A failed step runs three more times.

#include "statuspanel/firmware/device/tooloutput.h"
#include "statuspanel/firmware/device/usbprobe.h"
#include "statuspanel/firmware/firmwaresteps.h"

#include <QDebug>
#include <QTimer>

// Runs the headset's firmware update step by step through external tools. HeadsetKind binds the
// shared device-update code to the headset: its states, its process handlers and a table from
// update type to the method that starts that step. StartNextHeadsetUpdate enters the shared code;
// a step method typically checks the target, finds the firmware file and passes the tool's
// arguments to RunToolStep. When the tool ends, a handler here gives the result back to the shared
// code with the same kind. The Sentrel recovery may need two runs, the first to learn the hardware
// ID.
const CQVRFirmwareWizard::DeviceKind_t& CQVRFirmwareWizard::HeadsetKind() {
    static const DeviceKind_t s_kind = [] {
        DeviceKind_t kind{
            .eProgress = FirmwareWizard_State_Headset_Progress,
            .eSuccess = FirmwareWizard_State_Headset_Success,
            .eFail = FirmwareWizard_State_Headset_Fail,
            .pProbeTimer = &CQVRFirmwareWizard::m_pHeadsetProbeTimer,
            .pfnFinished = &CQVRFirmwareWizard::OnProcessFinishedHeadsetUpdate,
            .pfnError = &CQVRFirmwareWizard::OnProcessErrorHeadsetWithTransition,
            .pfnCancel = nullptr,
            .nRetryLimit = 3,
            .bMarksFailedWhenStepCannotBegin = false,
            .pfnListSerials = &ListHeadsetSerialNumbers,
            .pProbedSerial = &FirmwareDeviceRecord::serialNumber,
            .pchProbeLog = "%d: Probe for headset with serial %s. Found headsets: %d\n",
            .steps = {},
        };
        // A reference, so that the entries land in kind itself; those made in a copy would be lost
        // when the lambda returns. A new headset step needs an entry here as well as its method.
        auto& steps = kind.steps;
        steps[FirmwareWizard_UpdateType_SentrelUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelUpdate;
        steps[FirmwareWizard_UpdateType_SentrelFPGAUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelFPGAUpdate;
        steps[FirmwareWizard_UpdateType_SentrelRecovery] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelRecovery;
        steps[FirmwareWizard_UpdateType_DongleUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetDongleUpdate;
        steps[FirmwareWizard_UpdateType_DongleV2Update] =
            &CQVRFirmwareWizard::OnStartHeadsetDongleV2Update;
        steps[FirmwareWizard_UpdateType_CameraUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetCameraUpdate;
        steps[FirmwareWizard_UpdateType_CameraRecovery] =
            &CQVRFirmwareWizard::OnStartHeadsetCameraRecovery;
        steps[FirmwareWizard_UpdateType_DisplayUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetDisplayUpdate;
        steps[FirmwareWizard_UpdateType_DisplayFPGAUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetDisplayFPGAUpdate;
        steps[FirmwareWizard_UpdateType_AudioUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetAudioUpdate;
        steps[FirmwareWizard_UpdateType_AudioBridgeUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetAudioBridgeUpdate;
        steps[FirmwareWizard_UpdateType_ImageBridgeUpdate] =
            &CQVRFirmwareWizard::OnStartHeadsetImageBridgeUpdate;
        steps[FirmwareWizard_UpdateType_SentrelV3Recovery] =
            &CQVRFirmwareWizard::OnStartHeadsetSentrelV3Recovery;
        return kind;
    }();
    return s_kind;
}

void CQVRFirmwareWizard::StartNextHeadsetUpdate() {
    qDebug() << "CQVRFirmwareWizard::StartNextHeadsetUpdate";
    StartNextDeviceUpdate(HeadsetKind());
}

void CQVRFirmwareWizard::OnProbeForHeadsetWithSerialNumberTarget() {
    ProbeForSerialNumber(HeadsetKind());
}

// The null checks are needed because the arguments are worked out before RunSentrelStep is
// entered. Without a target the call passes an empty serial and false. The FPGA step works the
// same way with another component and switch.
void CQVRFirmwareWizard::OnStartHeadsetSentrelUpdate() {
    RunSentrelStep(HeadsetKind(), "CQVRFirmwareWizard::OnStartHeadsetSentrelUpdate", "Sentrel",
                   "-Mw", m_pTarget ? m_pTarget->serialNumber : QString(),
                   m_pTarget && m_pTarget->multiUpdateController, "Headset Sentrel Update: %s\n");
}

void CQVRFirmwareWizard::OnStartHeadsetSentrelFPGAUpdate() {
    RunSentrelStep(HeadsetKind(), "CQVRFirmwareWizard::OnStartHeadsetSentrelFPGAUpdate",
                   "SentrelFPGA", "-fw", m_pTarget ? m_pTarget->serialNumber : QString(),
                   m_pTarget && m_pTarget->multiUpdateController,
                   "Headset Sentrel FPGA Update: %s\n");
}

// Shared body of the display, audio and bridge steps. The tool gets the command and then the file:
// the display step runs it with app and the path found for Display. The target is tested first, so
// the file is looked up just when there is one, and no tool runs if either check fails.
void CQVRFirmwareWizard::RunHeadsetToolStep(const char* pchSlot, const char* pchComponent,
                                            const char* pchCommand, int nPostStepDelayMs,
                                            const char* pchLogPrefix) {
    qDebug() << pchSlot;
    QString sFile;
    if (!HasStepTarget(HeadsetKind()) || !TakeFirmwareFile(HeadsetKind(), pchComponent, &sFile))
        return;
    RunToolStep(HeadsetKind(), {.pchSlot = pchSlot,
                                .sProgram = m_sHeadsetTool,
                                .arguments = {QString::fromLatin1(pchCommand), sFile},
                                .pchLogPrefix = pchLogPrefix,
                                .nPostStepDelayMs = nPostStepDelayMs});
}

void CQVRFirmwareWizard::OnStartHeadsetDisplayUpdate() {
    RunHeadsetToolStep("CQVRFirmwareWizard::OnStartHeadsetDisplayUpdate", "Display", "app",
                       k_nHeadsetToolStepDelayMs, "Headset Display Update: %s\n");
}

void CQVRFirmwareWizard::OnStartHeadsetDisplayFPGAUpdate() {
    RunHeadsetToolStep("CQVRFirmwareWizard::OnStartHeadsetDisplayFPGAUpdate", "DisplayFPGA", "fpga",
                       k_nHeadsetToolStepDelayMs, "Headset Display FPGA Update: %s\n");
}

void CQVRFirmwareWizard::OnStartHeadsetAudioUpdate() {
    RunHeadsetToolStep("CQVRFirmwareWizard::OnStartHeadsetAudioUpdate", "Audio", "audio",
                       k_nHeadsetToolStepDelayMs, "Headset Audio Update: %s\n");
}

// The component selects the firmware file and the command tells the tool what to do with it. Their
// spellings differ, AudioBridge against abridge, so neither can be derived from the other.
void CQVRFirmwareWizard::OnStartHeadsetAudioBridgeUpdate() {
    RunHeadsetToolStep("CQVRFirmwareWizard::OnStartHeadsetAudioBridgeUpdate", "AudioBridge",
                       "abridge", k_nHeadsetToolStepDelayMs, "Headset Audio Bridge Update: %s\n");
}

void CQVRFirmwareWizard::OnStartHeadsetImageBridgeUpdate() {
    RunHeadsetToolStep("CQVRFirmwareWizard::OnStartHeadsetImageBridgeUpdate", "ImageBridge",
                       "ibridge", k_nHeadsetToolStepDelayMs, "Headset Image Bridge Update: %s\n");
}

void CQVRFirmwareWizard::OnStartHeadsetCameraRecovery() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetCameraRecovery";
    qDebug() << pchSlot;
    if (!HasStepTarget(HeadsetKind()))
        return;
    QString sFirst, sSecond;
    // The tool takes both files in one run, the first before the second. If either is missing the
    // method returns before the tool starts, so the recovery is not begun with half its input.
    if (!TakeFirmwareFile(HeadsetKind(), "CameraRecovery1", &sFirst) ||
        !TakeFirmwareFile(HeadsetKind(), "CameraRecovery2", &sSecond)) {
        return;
    }
    RunToolStep(HeadsetKind(), {.pchSlot = pchSlot,
                                .sProgram = m_sHeadsetTool,
                                .arguments = {QStringLiteral("camboot"), sFirst, sSecond},
                                .pchLogPrefix = "Headset Camera Recovery: %s\n",
                                .nPostStepDelayMs = k_nCameraStepDelayMs});
}

void CQVRFirmwareWizard::OnStartHeadsetCameraUpdate() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetCameraUpdate";
    qDebug() << pchSlot;
    QString sFile;
    if (!HasStepTarget(HeadsetKind()) || !TakeFirmwareFile(HeadsetKind(), "Camera", &sFile))
        return;
    // The manifest decides which tool does the work. No argument template for this hardware means
    // the headset tool with its camera command; a template means the tracking system's tool with
    // the template's arguments. Both runs share the log text and the post-step delay set below.
    const QString sTemplate =
        QString::fromStdString(FirmwareManifest().GetArgs(m_pTarget->hardwareId, "Camera"));
    ToolStep_t step{.pchSlot = pchSlot,
                    .pchLogPrefix = "Headset Camera Update: %s\n",
                    .nPostStepDelayMs = k_nCameraStepDelayMs};
    if (sTemplate.isEmpty()) {
        step.sProgram = m_sHeadsetTool;
        step.arguments = {QStringLiteral("camera"), sFile};
    } else {
        // The tracking system's tool updates this camera; the headset restarts at close.
        step.sProgram = m_sSentrelUpdateTool;
        // This switch goes ahead of the template's arguments, and the file comes last. A recovery
        // thus runs with -V, the template's arguments and the path, while an ordinary update
        // leaves out -V.
        if (m_pTarget->recoveryType != FirmwareRecovery_None)
            step.arguments << QStringLiteral("-V");
        step.arguments << SplitToolArguments(sTemplate) << sFile;
        m_bRebootHeadsetAtClose = true;
    }
    RunToolStep(HeadsetKind(), step);
}

void CQVRFirmwareWizard::OnStartHeadsetDongleUpdate() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetDongleUpdate";
    qDebug() << pchSlot;
    if (!HasStepTarget(HeadsetKind()))
        return;
    const bool bRecovery = m_pTarget->recoveryType != FirmwareRecovery_None;
    const QString sDongle = m_pTarget->currentEntry.target;
    // The entry's target is the dongle's serial number. An ordinary update needs it to address the
    // dongle through -s; a recovery runs without it, so an empty one is allowed there.
    if (!bRecovery && sDongle.isEmpty()) {
        m_log.Log("Firmware Wizard: Failed to update wireless dongle with missing serial number\n");
        SetState(FirmwareWizard_State_Headset_Fail);
        return;
    }
    QString sFile;
    if (!TakeFirmwareFile(HeadsetKind(), "Dongle", &sFile))
        return;
    // With serial ABC an update becomes -s ABC -e file, while a recovery becomes -V -e file.
    const QStringList arguments =
        bRecovery ? QStringList{QStringLiteral("-V"), QStringLiteral("-e"), sFile}
                  : QStringList{QStringLiteral("-s"), sDongle, QStringLiteral("-e"), sFile};
    RunToolStep(HeadsetKind(), {.pchSlot = pchSlot,
                                .sProgram = m_sSentrelUpdateTool,
                                .arguments = arguments,
                                .pchLogPrefix = "Wireless Dongle Update: %s\n"});
}

void CQVRFirmwareWizard::OnStartHeadsetDongleV2Update() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetDongleV2Update";
    qDebug() << pchSlot;
    if (!HasStepTarget(HeadsetKind()))
        return;
    const QString sDongle = m_pTarget->currentEntry.target;
    // This step has no recovery form: the serial is part of the command line in each case, so an
    // empty one ends in the Fail state.
    if (sDongle.isEmpty()) {
        m_log.Log("Firmware Wizard: Failed to update wireless dongle with missing serial number\n");
        SetState(FirmwareWizard_State_Headset_Fail);
        return;
    }
    QString sFile;
    if (!TakeFirmwareFile(HeadsetKind(), "DongleV2", &sFile))
        return;
    // The split list ends in -pkg, so the file must follow it directly, just as the serial must
    // follow -p. The path joins as its own item after the split, so spaces in it don't break it
    // into several arguments.
    const QStringList arguments =
        SplitToolArguments(QStringLiteral("-v -v -v dfu usb_serial -cd 1 -pkg")) +
        QStringList{sFile, QStringLiteral("-p"), sDongle};
    RunToolStep(HeadsetKind(), {.pchSlot = pchSlot,
                                .sProgram = m_sDfuTool,
                                .arguments = arguments,
                                .pchLogPrefix = "Wireless Dongle Update: %s\n"});
}

void CQVRFirmwareWizard::OnStartHeadsetSentrelRecovery() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetSentrelRecovery";
    qDebug() << pchSlot;
    if (!HasStepTarget(HeadsetKind()))
        return;
    // An ID of 0 means the hardware isn't known yet. This run then just queries the bootloader,
    // with a finish handler of its own in place of the usual one. That handler stores the ID, puts
    // this entry back at the front and starts the next step, which leads here again and on to the
    // flashing run below.
    if (m_pTarget->hardwareId == 0) {
        // The bootloader names the hardware, and with it the file.
        RunToolStep(HeadsetKind(),
                    {.pchSlot = pchSlot,
                     .sProgram = m_sSentrelUpdateTool,
                     .arguments = {QStringLiteral("-a")},
                     .pchLogPrefix = "Sentrel get bootloader attributes: %s\n",
                     .pfnFinished = &CQVRFirmwareWizard::OnProcessFinishedGetSentrelHardwareId});
        return;
    }
    QString sFile;
    if (!TakeFirmwareFile(HeadsetKind(), "Sentrel", &sFile))
        return;
    RunToolStep(HeadsetKind(), {.pchSlot = pchSlot,
                                .sProgram = m_sSentrelUpdateTool,
                                .arguments = {QStringLiteral("-V"), QStringLiteral("-U"), sFile},
                                .pchLogPrefix = "Sentrel Update: %s\n"});
}

void CQVRFirmwareWizard::OnStartHeadsetSentrelV3Recovery() {
    const char* pchSlot = "CQVRFirmwareWizard::OnStartHeadsetSentrelV3Recovery";
    qDebug() << pchSlot;
    if (!HasStepTarget(HeadsetKind()))
        return;
    // This recovery serves three device kinds. Class 2 takes the controller's kind, 3 the
    // tracker's and other values the headset's, so that states and handlers belong to the device
    // being recovered. The target check above has to use the headset's kind, since the class can't
    // be read without a target.
    const bool bController = m_pTarget->deviceClass == 2;
    const bool bTracker = m_pTarget->deviceClass == 3;
    const DeviceKind_t& kind = bController ? ControllerKind()
                               : bTracker  ? TrackerKind()
                                           : HeadsetKind();
    if (m_pTarget->recoveryType != FirmwareRecovery_SentrelV3) {
        FailStep(kind, FirmwareWizard_Failure_CouldNotStartCurrentUpdate);
        return;
    }
    QString sFile;
    EFirmwareFailure eFailure = CheckFirmwareFile(*m_pTarget, "Sentrel", &sFile);
    // For controllers and trackers a failed Sentrel lookup falls back to VRC. If that one
    // succeeds, eFailure becomes None and the step goes on; if both fail, the VRC check's failure
    // is the one reported. A headset keeps the first result.
    if (eFailure != FirmwareWizard_Failure_None && (bController || bTracker))
        eFailure = CheckFirmwareFile(*m_pTarget, "VRC", &sFile);
    if (eFailure != FirmwareWizard_Failure_None) {
        FailStep(kind, eFailure);
        return;
    }
    const QStringList arguments =
        QStringList{QStringLiteral("-s"), m_pTarget->serialNumber} +
        SplitToolArguments(QStringLiteral("-V --via-bootloader --target=application")) +
        QStringList{sFile};
    RunToolStep(kind, {.pchSlot = pchSlot,
                       .sProgram = m_sSentrelUpdateTool,
                       .arguments = arguments,
                       .pchLogPrefix = "Device SentrelV3 Update: %s\n"});
}

void CQVRFirmwareWizard::OnProcessFinishedHeadsetUpdate(int exitCode,
                                                        QProcess::ExitStatus exitStatus) {
    qDebug() << "CQVRFirmwareWizard::OnProcessFinishedHeadsetUpdate";
    // A crash makes QProcess emit errorOccurred as well as finished, so this handler and the error
    // handler both ask TakeProcessOutcome first and go on only if it returns true. Without that
    // gate one crash could count as two failures.
    if (TakeProcessOutcome())
        FinishDeviceStep(HeadsetKind(), exitCode, exitStatus);
}

void CQVRFirmwareWizard::OnProcessErrorHeadsetWithTransition(QProcess::ProcessError error) {
    qDebug() << "CQVRFirmwareWizard::OnProcessErrorHeadsetWithTransition";
    if (TakeProcessOutcome())
        FailToolProcess(HeadsetKind(), error);
}

void CQVRFirmwareWizard::OnProcessFinishedGetSentrelHardwareId(int exitCode,
                                                               QProcess::ExitStatus exitStatus) {
    qDebug() << "CQVRFirmwareWizard::OnProcessFinishedGetSentrelHardwareId";
    if (!TakeProcessOutcome())
        return;
    qDebug() << "Exit Code:" << exitCode << "Exit Status:" << exitStatus;
    // Comes before anything below can start another tool. The output is parsed after this call, so
    // ReleaseProcess has to leave m_sProcessOutput readable.
    ReleaseProcess(true);
    const bool bExited = exitCode == 0 && exitStatus == QProcess::NormalExit;
    uint64_t ulHardwareId = 0;
    bool bHasHardwareId = false;
    if (const std::optional<uint64_t> ulRead = ParseSentrelHardwareRevision(m_sProcessOutput)) {
        ulHardwareId = *ulRead;
        bHasHardwareId = true;
    }

    // A bad exit and an unreadable revision both get another try. The count goes up before the
    // test, so from 0 a limit of 2 would allow two more runs and let the third failure fall
    // through to the Fail state. A target already marked as failed gets no retry.
    if (m_pTarget && !m_pTarget->failed && (!bExited || !bHasHardwareId)) {
        if (++m_pTarget->retryCount <= k_nHardwareIdQueryRetries) {
            RetryCurrentEntry(
                HeadsetKind(),
                !bExited ? QStringLiteral("Failed with exit code: %1. Attempting retry: %2\n")
                               .arg(exitCode)
                               .arg(m_pTarget->retryCount)
                         : QStringLiteral("Failed with invalid or missing hardware revision. "
                                          "Attempting retry: %1\n")
                               .arg(m_pTarget->retryCount));
            return;
        }
    }

    const CFirmwareManifestQuery manifest = FirmwareManifest();
    // An ID that was read properly but isn't in the manifest is not queried again. Clearing the
    // flag sends it to the failure branch below, since the manifest has no firmware to offer for
    // it.
    if (bHasHardwareId && !manifest.HasHardwareId(ulHardwareId)) {
        m_log.Log("Unknown sentrel hardware ID detected: %llu. Unable to perform automatic "
                  "recovery.\n",
                  static_cast<unsigned long long>(ulHardwareId));
        bHasHardwareId = false;
    }
    // A failed target or a crashed tool ends here too: the recovery would run on guesswork.
    if (!m_pTarget || m_pTarget->failed || !bExited || !bHasHardwareId) {
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
        if (m_pTarget)
            m_pTarget->failed = true;
        SetState(FirmwareWizard_State_Headset_Fail);
        return;
    }
    FirmwareDeviceRecord& target = *m_pTarget;
    const uint64_t ulId = ulHardwareId;
    // Starting again at 0 keeps the query's retries from counting against the flashing run.
    target.retryCount = 0;
    target.hardwareId = ulId;
    target.currentEntry.requiredVersion = manifest.GetVersion(ulId, "Sentrel");
    // The plan was built before the hardware was known, without a file.
    target.currentEntry.binPath = ResolveFirmwareFile(ulId, QStringLiteral("Sentrel"), m_sRootPath);
    // The entry must be complete by now, because the list takes a copy. At the front it runs
    // before the remaining steps, and with the hardware ID set the recovery method goes on to
    // flash.
    target.pending.prepend(target.currentEntry);
    if (target.stepDelayMs > 0) {
        Delay(target.stepDelayMs);
        // The wizard may be closed or lose its target during the delay, so both are tested
        // afterwards. For the same reason the next line goes through m_pTarget and not through the
        // target reference, which may no longer refer to a live record.
        if (m_eState == FirmwareWizard_State_Closed || !m_pTarget)
            return;
        m_pTarget->stepDelayMs = 0;
    }
    StartNextHeadsetUpdate();
}
