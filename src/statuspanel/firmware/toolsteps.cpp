// What the update steps of every kind of device share: taking the next entry, probing for
// the device by serial, starting the tool, reading what it prints, and deciding at its end between
// the next entry, a retry after a pause and failure.

#include "statuspanel/firmware/device/tooloutput.h"
#include "statuspanel/firmware/firmwaresteps.h"

#include "os/timerclock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <chrono>

QString FirmwareUpdateTypeName(EFirmwareUpdateType eType) {
    if (eType < k_firmwareUpdateTypeTokens.size())
        return QString::fromLatin1(k_firmwareUpdateTypeTokens[eType].pchNameToken);
    return QStringLiteral("Unknown Update (%1)").arg(static_cast<uint32_t>(eType));
}

CFirmwareManifestQuery FirmwareManifest() {
    return CFirmwareManifestQuery(*GetFirmwareManifest());
}

void CQVRFirmwareWizard::FailStep(const DeviceKind_t& kind, EFirmwareFailure eFailure) {
    m_eFailure = eFailure;
    SetState(kind.eFail);
}

bool CQVRFirmwareWizard::HasStepTarget(const DeviceKind_t& kind) {
    if (m_pTarget)
        return true;
    (this->*kind.pProbeTimer)->stop();
    FailStep(kind, FirmwareWizard_Failure_CouldNotGetCurrentUpdate);
    return false;
}

bool CQVRFirmwareWizard::TakeFirmwareFile(const DeviceKind_t& kind, const char* pchComponent,
                                          QString* pFile) {
    const EFirmwareFailure eFailure = CheckFirmwareFile(*m_pTarget, pchComponent, pFile);
    if (eFailure == FirmwareWizard_Failure_None)
        return true;
    if (kind.bMarksFailedWhenStepCannotBegin)
        m_pTarget->failed = true;
    FailStep(kind, eFailure);
    return false;
}

void CQVRFirmwareWizard::ProbeForSerialNumber(const DeviceKind_t& kind) {
    QTimer* pTimer = this->*kind.pProbeTimer;
    if (!m_pTarget) {
        pTimer->stop();
        FailStep(kind, FirmwareWizard_Failure_CouldNotGetCurrentUpdate);
        return;
    }
    if (m_pTarget->recoveryType != FirmwareRecovery_None) {
        pTimer->stop();
        SetState(kind.eProgress);
        return;
    }
    const QStringList serials = kind.pfnListSerials();
    const QString sWanted = m_pTarget->*kind.pProbedSerial;
    m_log.Log(kind.pchProbeLog, m_nProbeCount, sWanted.toUtf8().constData(),
              static_cast<int>(serials.size()));
    QString sFound;
    for (const QString& sSerial : serials)
        sFound += sSerial + QLatin1Char(' ');
    m_log.Log("%s\n", sFound.toUtf8().constData());

    if (!sWanted.isEmpty() && serials.contains(sWanted)) {
        pTimer->stop();
        SetState(kind.eProgress);
        return;
    }
    if (++m_nProbeCount <= k_nMostProbes) {
        pTimer->setSingleShot(true);
        pTimer->start(k_nProbeIntervalMs);
        return;
    }
    pTimer->stop();
    FailStep(kind, FirmwareWizard_Failure_Timeout);
}

void CQVRFirmwareWizard::StartNextDeviceUpdate(const DeviceKind_t& kind) {
    if (!m_pTarget) {
        (this->*kind.pProbeTimer)->stop();
        FailStep(kind, FirmwareWizard_Failure_CouldNotGetCurrentUpdate);
        return;
    }
    FirmwareDeviceRecord& target = *m_pTarget;
    DeviceKind_t::Slot_t pfnStep = nullptr;
    FirmwareUpdateEntry entry;
    while (!pfnStep && !target.pending.isEmpty()) {
        entry = target.pending.takeFirst();
        if (entry.type < kind.steps.size())
            pfnStep = kind.steps[entry.type];
        // A plan may hold an entry that this kind of device has no step for; the others still
        // run, so that the page does not wait for a step that never comes.
        if (!pfnStep) {
            m_log.Log("%s: no step for this device, skipped\n",
                      FirmwareUpdateTypeName(entry.type).toUtf8().constData());
        }
    }
    if (!pfnStep) {
        const bool bOnlyLeftTheBootloader =
            kind.pfnCancel && target.plan.size() == 1 &&
            target.plan.front().type == FirmwareWizard_UpdateType_ExitBootloaderMode &&
            target.currentEntry.type == FirmwareWizard_UpdateType_ExitBootloaderMode;
        if (bOnlyLeftTheBootloader) {
            (this->*kind.pfnCancel)();
            return;
        }
        target.updateAvailable = false;
        m_eFailure = FirmwareWizard_Failure_NoUpdateNecessary;
        SetState(kind.eSuccess);
        return;
    }
    if (entry.type != target.currentEntry.type)
        target.retryCount = 0;
    target.currentEntry = entry;
    ShowStepProgress(entry.type);
    m_log.Log("%s%s: Existing:%llu, Required:%llu\n", "",
              FirmwareUpdateTypeName(entry.type).toUtf8().constData(),
              static_cast<unsigned long long>(entry.existingVersion),
              static_cast<unsigned long long>(entry.requiredVersion));
    QTimer::singleShot(k_nStepScheduleDelayMs, this, pfnStep);
}

bool CQVRFirmwareWizard::RunToolStep(const DeviceKind_t& kind, const ToolStep_t& step) {
    m_log.Log(step.pchLogPrefix,
              (step.sProgram + QLatin1Char(' ') + step.arguments.join(' ')).toUtf8().constData());
    if (step.nPostStepDelayMs >= 0)
        m_pTarget->stepDelayMs = step.nPostStepDelayMs;
    m_bProcessOutcomeHandled = false;
    const ProcessFinishedSlot_t pfnFinished =
        step.pfnFinished ? step.pfnFinished : kind.pfnFinished;
    if (StartToolProcess(pfnFinished, kind.pfnError, step.sProgram, step.arguments))
        return true;
    m_log.Log("Firmware Wizard: Failed to create helper process %s\n", step.pchSlot);
    if (step.bFailedWhenRefused)
        m_pTarget->failed = true;
    FailStep(kind, FirmwareWizard_Failure_ProcessDidNotStart);
    return false;
}

void CQVRFirmwareWizard::RunSentrelStep(const DeviceKind_t& kind, const char* pchSlot,
                                        const char* pchComponent, const char* pchDefaultArguments,
                                        const QString& sSerial, bool bMultiUpdate,
                                        const char* pchLogPrefix) {
    qDebug() << pchSlot;
    QString sFile;
    if (!HasStepTarget(kind) || !TakeFirmwareFile(kind, pchComponent, &sFile))
        return;
    QString sTemplate =
        QString::fromStdString(FirmwareManifest().GetArgs(m_pTarget->hardwareId, pchComponent));
    if (sTemplate.isEmpty())
        sTemplate = QString::fromLatin1(pchDefaultArguments);
    // The peripheral step has no recovery form.
    const bool bRecovery = m_pTarget->recoveryType != FirmwareRecovery_None &&
                           qstrcmp(pchComponent, "PeripheralApplication") != 0;
    RunToolStep(kind, {.pchSlot = pchSlot,
                       .sProgram = m_sSentrelUpdateTool,
                       .arguments = BuildSentrelArguments(bMultiUpdate, bRecovery, sSerial,
                                                          sTemplate, sFile),
                       .pchLogPrefix = pchLogPrefix,
                       .bFailedWhenRefused = kind.bMarksFailedWhenStepCannotBegin});
}

void CQVRFirmwareWizard::RunBootloaderStep(const DeviceKind_t& kind, const char* pchSlot,
                                           bool bEnter) {
    qDebug() << pchSlot;
    if (!HasStepTarget(kind))
        return;
    const bool bController = &kind == &ControllerKind();
    const char* pchComponent = bEnter ? "EnterBootloader" : "ExitBootloader";
    const char* pchDefault =
        bEnter ? (bController ? "-bn" : "-bnt") : (bController ? "-Rn" : "-Rnt");
    const char* pchLogPrefix = bController ? (bEnter ? "Controller Enter Bootloader Mode: %s\n"
                                                     : "Controller Exit Bootloader Mode: %s\n")
                                           : (bEnter ? "Tracker Enter Bootloader Mode: %s\n"
                                                     : "Tracker Exit Bootloader Mode: %s\n");
    QString sTemplate =
        QString::fromStdString(FirmwareManifest().GetArgs(m_pTarget->hardwareId, pchComponent));
    if (sTemplate.isEmpty())
        sTemplate = QString::fromLatin1(pchDefault);
    const QStringList arguments = QStringList{QStringLiteral("-s"), m_pTarget->programmingTarget} +
                                  SplitToolArguments(sTemplate);
    if (bEnter)
        m_pTarget->inBootloader = true;
    RunToolStep(kind, {.pchSlot = pchSlot,
                       .sProgram = m_sSentrelUpdateTool,
                       .arguments = arguments,
                       .pchLogPrefix = pchLogPrefix});
}

bool CQVRFirmwareWizard::TakeProcessOutcome() {
    // A tool that crashes reports an error and then its end; one decision is made for both. The
    // signals of a process that was let go come to nothing.
    if (m_bProcessOutcomeHandled)
        return false;
    if (QObject* pSender = sender(); pSender && pSender != m_pProcess.data())
        return false;
    m_bProcessOutcomeHandled = true;
    return true;
}

void CQVRFirmwareWizard::ReleaseProcess(bool bAccumulate) {
    if (!m_pProcess)
        return;
    const QString sRest = QString::fromLocal8Bit(m_pProcess->readAllStandardOutput());
    if (bAccumulate)
        m_sProcessOutput += sRest;
    const QString sClean = CleanToolOutput(sRest, m_sLastOutputChunk);
    if (!sClean.isEmpty())
        m_log.Log("%s\n", sClean.toUtf8().constData());
    m_pProcess->deleteLater();
    m_pProcess.clear();
}

void CQVRFirmwareWizard::RetryCurrentEntry(const DeviceKind_t& kind, const QString& sReason) {
    m_log.Log("%s", sReason.toUtf8().constData());
    m_pTarget->pending.prepend(m_pTarget->currentEntry);
    Delay(k_nRetryPauseMs);
    // The window may have been closed while it waited.
    if (m_eState == FirmwareWizard_State_Closed)
        return;
    StartNextDeviceUpdate(kind);
}

void CQVRFirmwareWizard::FinishDeviceStep(const DeviceKind_t& kind, int nExitCode,
                                          QProcess::ExitStatus eStatus) {
    qDebug() << "Exit Code:" << nExitCode << "Exit Status:" << eStatus;
    ReleaseProcess(false);
    // A crash ends the step whatever code the dead tool left behind.
    const bool bSucceeded = nExitCode == 0 && eStatus == QProcess::NormalExit;
    if (m_pTarget && !m_pTarget->failed && !bSucceeded) {
        if (++m_pTarget->retryCount <= kind.nRetryLimit) {
            RetryCurrentEntry(kind,
                              QStringLiteral("Failed with exit code: %1. Attempting retry: %2\n")
                                  .arg(nExitCode)
                                  .arg(m_pTarget->retryCount));
            return;
        }
    }
    if (m_pTarget) {
        m_pTarget->retryCount = 0;
        if (!m_pTarget->failed && bSucceeded)
            m_pTarget->currentEntry = FirmwareUpdateEntry{};
    }
    if (m_pTarget && !m_pTarget->failed && bSucceeded) {
        if (m_pTarget->stepDelayMs > 0) {
            Delay(m_pTarget->stepDelayMs);
            if (m_eState == FirmwareWizard_State_Closed || !m_pTarget)
                return;
            m_pTarget->stepDelayMs = 0;
        }
        StartNextDeviceUpdate(kind);
        return;
    }
    if (&kind == &HeadsetKind()) {
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
        if (m_pTarget)
            m_pTarget->failed = true;
    } else if (m_pTarget && !m_pTarget->failed) {
        m_pTarget->failed = true;
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
    }
    SetState(kind.eFail);
}

void CQVRFirmwareWizard::FailToolProcess(const DeviceKind_t& kind, QProcess::ProcessError eError) {
    m_log.Log("Calling the Firmware Wizard helper function failed with %d\n",
              static_cast<int>(eError));
    m_log.Log("Firmware Wizard Helper path: %s\n", m_sSentrelUpdateTool.toUtf8().constData());
    m_eLastProcessError = eError;
    if (m_pProcess) {
        m_pProcess->deleteLater();
        m_pProcess.clear();
    }
    if (&kind == &HeadsetKind()) {
        if (m_pTarget) {
            m_pTarget->stepDelayMs = 0;
            m_pTarget->failed = true;
        }
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
    } else if (m_pTarget && !m_pTarget->failed) {
        m_eFailure = FirmwareWizard_Failure_ProcessError;
        m_pTarget->failed = true;
    }
    SetState(kind.eFail);
}

void CQVRFirmwareWizard::Delay(int nMilliseconds) {
    m_log.Log("Delaying for %d milliseconds...\n", nMilliseconds);
    // The system's timer clock never runs backwards, and is moved on where a wait of seconds
    // is to pass at once.
    const int64_t nDueTicks =
        os::GetTimerClockTicks() +
        std::chrono::duration_cast<os::Duration>(std::chrono::milliseconds(nMilliseconds)).count();
    for (int64_t nLeftTicks = nDueTicks - os::GetTimerClockTicks(); nLeftTicks > 0;
         nLeftTicks = nDueTicks - os::GetTimerClockTicks()) {
        const auto nLeftMilliseconds =
            std::chrono::ceil<std::chrono::milliseconds>(os::Duration(nLeftTicks)).count();
        QCoreApplication::processEvents(
            QEventLoop::AllEvents, static_cast<int>(std::min<int64_t>(nLeftMilliseconds, 100)));
    }
    m_log.Log("Delay done\n");
}

void CQVRFirmwareWizard::OnReadyReadStandardOutput() {
    if (!m_pProcess)
        return;
    const QString sChunk = QString::fromLocal8Bit(m_pProcess->readAllStandardOutput());
    m_sProcessOutput += sChunk;
    const QString sClean = CleanToolOutput(sChunk, m_sLastOutputChunk);
    if (sClean.isEmpty())
        return;
    m_sLastOutputChunk = sClean;
    m_log.LogDirectInfo("%s", sClean.toUtf8().constData());
}

void CQVRFirmwareWizard::OnReadyReadStandardError() {
    if (!m_pProcess)
        return;
    const QString sClean = CleanToolOutput(
        QString::fromLocal8Bit(m_pProcess->readAllStandardError()), m_sLastOutputChunk);
    if (sClean.isEmpty())
        return;
    m_sLastOutputChunk = sClean;
    m_log.LogDirectInfo("%s", sClean.toUtf8().constData());
}

void CQVRFirmwareWizard::OnDeleteProcess() {
    if (QObject* pSender = sender())
        pSender->deleteLater();
}
