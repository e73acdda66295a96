// The base-station update steps. A first-generation station in its bootloader is a USB drive that
// takes the firmware as a file, copied on a thread of its own; either generation takes it over the
// air through the base-station controller, whose progress and result come back as signals. No
// step is retried by itself.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/firmwareupdaterecords.h"
#include "statuspanel/firmware/device/basestationwiredupdatethread.h"
#include "statuspanel/firmware/device/drives.h"
#include "statuspanel/firmware/firmwaresteps.h"
#include "vrcore/json.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

const QString k_sBootloaderDriveLabel = QStringLiteral("CRP DISABLD");
constexpr int k_nMostDriveProbes = 150;

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRFirmwareWizard", pchToken);
}

EFirmwareFailure WirelessFailure(EBaseStationWirelessError_t eError) {
    const auto found = std::find_if(
        k_wirelessFailures.begin(), k_wirelessFailures.end(),
        [eError](const WirelessFailure_t& entry) { return entry.nWirelessError == eError; });
    return found != k_wirelessFailures.end() ? found->eFailure
                                             : FirmwareWizard_Failure_WirelessUpdate;
}

/// The property of a second-generation station that reports the component's version.
uint32_t VersionProperty(EBaseStationComponent_t eComponent) {
    switch (eComponent) {
    case BaseStationComponent_Bootloader:
        return BaseStationProperty_BootloaderVersion;
    case BaseStationComponent_MCU:
        return BaseStationProperty_McuVersion;
    case BaseStationComponent_Radio:
        return BaseStationProperty_RadioVersion;
    default:
        return 0;
    }
}

/// The station's name once its update is done. One picked for recovery is named by its address
/// in its update mode, and runs its firmware again under its own: the record of its update
/// names that address, or else it is the one whose last byte is one lower.
QString NameAfterUpdate(const QString& sSerial) {
    if (!CQBaseStationController::ParseRadioAddress(sSerial.toStdString(), nullptr))
        return sSerial;
    BaseStationUpdateRecord_t record;
    if (CQBaseStationController::Instance()->FindFirmwareUpdateRecord(sSerial, &record))
        return record.sAddress1.compare(sSerial, Qt::CaseInsensitive) == 0 ? record.sAddress0
                                                                           : sSerial;
    return CFirmwareUpdateRecords::GetApplicationModeAddress(sSerial);
}

} // namespace

void CQVRFirmwareWizard::StartNextBaseStationUpdate(bool bWired) {
    qDebug() << "CQVRFirmwareWizard::StartNextBaseStationUpdate";
    const EFirmwareWizardState eFail = bWired ? FirmwareWizard_State_BaseStation_WiredFail
                                              : FirmwareWizard_State_BaseStation_WirelessFail;
    if (!m_pTarget) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(eFail);
        return;
    }
    FirmwareDeviceRecord& target = *m_pTarget;
    if (target.pending.isEmpty()) {
        target.updateAvailable = false;
        m_eFailure = FirmwareWizard_Failure_NoUpdateNecessary;
        SetState(bWired ? FirmwareWizard_State_BaseStation_WiredSuccess
                        : FirmwareWizard_State_BaseStation_WirelessSuccess);
        return;
    }
    const FirmwareUpdateEntry entry = target.pending.takeFirst();
    void (CQVRFirmwareWizard::*pfnStep)() = nullptr;
    if (bWired) {
        if (entry.type == FirmwareWizard_UpdateType_BaseStationWiredMCUUpdate)
            pfnStep = &CQVRFirmwareWizard::OnBaseStationWiredUpdate_MCU;
    } else if (entry.type == FirmwareWizard_UpdateType_BaseStationWirelessBootloaderUpdate) {
        pfnStep = &CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Bootloader;
    } else if (entry.type == FirmwareWizard_UpdateType_BaseStationWirelessRadioUpdate) {
        pfnStep = &CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Radio;
    } else if (entry.type == FirmwareWizard_UpdateType_BaseStationWirelessMCUUpdate) {
        pfnStep = &CQVRFirmwareWizard::OnBaseStationWirelessUpdate_MCU;
    }
    if (!pfnStep) {
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
        SetState(eFail);
        return;
    }
    if (entry.type != target.currentEntry.type)
        target.retryCount = 0;
    target.currentEntry = entry;
    ShowStepProgress(entry.type);
    m_log.Log("%s%s: Existing:%llu, Required:%llu\n",
              QStringLiteral("%1: ").arg(target.serialNumber).toUtf8().constData(),
              FirmwareUpdateTypeName(entry.type).toUtf8().constData(),
              static_cast<unsigned long long>(entry.existingVersion),
              static_cast<unsigned long long>(entry.requiredVersion));
    QTimer::singleShot(k_nStepScheduleDelayMs, this, pfnStep);
}

void CQVRFirmwareWizard::OnProbeForBaseStationDrives() {
    qDebug() << "CQVRFirmwareWizard::OnProbeForBaseStationDrives";
    if (!m_pTarget) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    const QStringList drives = FindDrivesByVolumeLabel(k_sBootloaderDriveLabel);
    m_log.Log("%d: Probe for base station disk with name %s. Found: %d\n", m_nProbeCount,
              k_sBootloaderDriveLabel.toUtf8().constData(), static_cast<int>(drives.size()));
    if (!drives.isEmpty()) {
        QString sFound;
        for (const QString& sDrive : drives)
            sFound += sDrive + QLatin1Char(' ');
        m_log.Log("%s\n", sFound.toUtf8().constData());
        m_pDriveProbeTimer->stop();
        if (drives.size() > 1) {
            m_eFailure = FirmwareWizard_Failure_TooManyDrives;
            SetState(FirmwareWizard_State_BaseStation_WiredFail);
            return;
        }
        m_pTarget->drivePath = drives.front();
        SetState(FirmwareWizard_State_BaseStation_WiredProgress);
        return;
    }
    if (++m_nProbeCount <= k_nMostDriveProbes) {
        m_pDriveProbeTimer->setSingleShot(true);
        m_pDriveProbeTimer->start(k_nProbeIntervalMs);
        return;
    }
    m_pDriveProbeTimer->stop();
    m_eFailure = FirmwareWizard_Failure_Timeout;
    SetState(FirmwareWizard_State_BaseStation_WiredFail);
}

void CQVRFirmwareWizard::OnBaseStationWiredUpdate_MCU() {
    qDebug() << "CQVRFirmwareWizard::OnBaseStationWiredUpdate_MCU";
    if (!m_pTarget) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    QString sFile;
    if (const EFirmwareFailure eFailure = CheckFirmwareFile(*m_pTarget, "Firmware", &sFile);
        eFailure != FirmwareWizard_Failure_None) {
        m_eFailure = eFailure;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    if (sFile.isEmpty() || m_pTarget->drivePath.isEmpty() || m_pWiredUpdateThread) {
        m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
        SetState(FirmwareWizard_State_BaseStation_WiredFail);
        return;
    }
    m_pWiredUpdateThread = std::make_unique<CQBaseStationWiredUpdateThread>(&m_log);
    connect(m_pWiredUpdateThread.get(), &CQBaseStationWiredUpdateThread::SIG_WiredUpdateFinished,
            this, &CQVRFirmwareWizard::OnBaseStationWiredUpdateFinished, Qt::QueuedConnection);
    m_pWiredUpdateThread->SetSourcePath(sFile);
    m_pWiredUpdateThread->SetDrivePath(m_pTarget->drivePath);
    m_pWiredUpdateThread->setObjectName(QStringLiteral("BaseStationWiredUpdate"));
    m_pWiredUpdateThread->start(QThread::InheritPriority);
}

void CQVRFirmwareWizard::OnBaseStationWiredUpdateFinished(bool bSuccess) {
    qDebug() << "CQVRFirmwareWizard::OnBaseStationWiredUpdateFinished" << bSuccess;
    if (m_pWiredUpdateThread)
        m_pWiredUpdateThread.release()->deleteLater();
    if (m_eState == FirmwareWizard_State_Closed)
        return;
    if (bSuccess) {
        StartNextBaseStationUpdate(true);
        return;
    }
    m_eFailure = FirmwareWizard_Failure_UpdateStepFailed;
    SetState(FirmwareWizard_State_BaseStation_WiredFail);
}

void CQVRFirmwareWizard::RunWirelessComponent(const char* pchComponent,
                                              EBaseStationComponent_t eComponent) {
    if (!m_pTarget) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetCurrentUpdate;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
        return;
    }
    QString sFile;
    if (const EFirmwareFailure eFailure = CheckFirmwareFile(*m_pTarget, pchComponent, &sFile);
        eFailure != FirmwareWizard_Failure_None) {
        m_eFailure = eFailure;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
        return;
    }
    CQBaseStationController* pController = CQBaseStationController::Instance();
    m_log.Log("BaseStation Wireless Update: %s %s\n",
              CQBaseStationController::GetComponentName(eComponent), sFile.toUtf8().constData());
    m_sWirelessProgressTrace.clear();
    connect(pController, &CQBaseStationController::SIG_BaseStationFirmwareUpdateDone, this,
            &CQVRFirmwareWizard::OnWirelessFirmwareUpdateFinished, Qt::UniqueConnection);
    connect(pController, &CQBaseStationController::SIG_BaseStationFirmwareUpdateProgress, this,
            &CQVRFirmwareWizard::OnWirelessFirmwareUpdateProgress, Qt::UniqueConnection);

    QString sSerial;
    uint64_t ulHardwareId = 0;
    if (m_pTarget->recoveryType == FirmwareRecovery_BaseStation) {
        sSerial = m_pTarget->serialNumber;
        ulHardwareId = m_pTarget->hardwareId;
    } else if (const BaseStationRecord_t* pStation =
                   pController->FindBaseStationByIndex(static_cast<int>(m_pTarget->index))) {
        sSerial = QString::fromStdString(pStation->sSerial);
        ulHardwareId = pStation->nHardwareId;
    } else {
        m_eFailure = FirmwareWizard_Failure_CouldNotStartWirelessUpdate;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
        return;
    }
    m_sUpdatedStationName = NameAfterUpdate(sSerial);
    m_nUpdatedStationGeneration = GetBaseStationGeneration(ulHardwareId);
    if (!pController->BaseStationFirmwareUpdate(ulHardwareId, sSerial, eComponent, sFile)) {
        m_eFailure = FirmwareWizard_Failure_CouldNotStartWirelessUpdate;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
    }
}

void CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Bootloader() {
    qDebug() << "CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Bootloader";
    RunWirelessComponent("Bootloader", BaseStationComponent_Bootloader);
}

void CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Radio() {
    qDebug() << "CQVRFirmwareWizard::OnBaseStationWirelessUpdate_Radio";
    RunWirelessComponent("Radio", BaseStationComponent_Radio);
}

void CQVRFirmwareWizard::OnBaseStationWirelessUpdate_MCU() {
    qDebug() << "CQVRFirmwareWizard::OnBaseStationWirelessUpdate_MCU";
    RunWirelessComponent("Firmware", BaseStationComponent_MCU);
}

void CQVRFirmwareWizard::OnWirelessFirmwareUpdateProgress(EDFUProgress_t eProgress,
                                                          int nPercentComplete) {
    const int nStage = static_cast<int>(eProgress);
    m_sWirelessProgressTrace += QStringLiteral("%1[%2] ").arg(nStage).arg(nPercentComplete);
    switch (nStage) {
    case 0:
    case 5:
        ShowProgressDetail(QString());
        break;
    case 1:
        ShowProgressDetail(Translate("FirmwareWizard_ProgressPercentStarting"));
        break;
    case 2:
    case 3:
        ShowProgressDetail(
            Translate("FirmwareWizard_ProgressPercent").arg(std::clamp(nPercentComplete, 0, 100)));
        break;
    case 4:
        ShowProgressDetail(Translate("FirmwareWizard_ProgressPercentFinishing"));
        break;
    default:
        break;
    }
}

void CQVRFirmwareWizard::OnWirelessFirmwareUpdateFinished(
    QString strSerial, EBaseStationComponent_t eComponent,
    EBaseStationWirelessError_t eWirelessError) {
    qDebug() << "CQVRFirmwareWizard::OnWirelessFirmwareUpdateFinished" << eComponent;
    CQBaseStationController* pController = CQBaseStationController::Instance();
    // Only the wizard's own connections: the base-station windows listen to the same signal.
    disconnect(pController, &CQBaseStationController::SIG_BaseStationFirmwareUpdateDone, this,
               nullptr);
    disconnect(pController, &CQBaseStationController::SIG_BaseStationFirmwareUpdateProgress, this,
               nullptr);
    if (!m_sWirelessProgressTrace.isEmpty()) {
        m_log.Log("%s: %s\n", strSerial.toUtf8().constData(),
                  m_sWirelessProgressTrace.toUtf8().constData());
    }
    if (eWirelessError == 0) {
        CheckStationVersion(eComponent);
        return;
    }
    m_eFailure = WirelessFailure(eWirelessError);
    SetState(FirmwareWizard_State_BaseStation_WirelessFail);
}

void CQVRFirmwareWizard::CheckStationVersion(EBaseStationComponent_t eComponent) {
    const uint32_t unProperty = VersionProperty(eComponent);
    // A first-generation station runs its new firmware only once it is switched off and on
    // again, as its success page tells the user.
    if (!m_pTarget || m_nUpdatedStationGeneration != 2 || !unProperty) {
        TakeNextWirelessEntry();
        return;
    }
    CQBaseStationController* pController = CQBaseStationController::Instance();
    connect(pController, &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this,
            &CQVRFirmwareWizard::OnStationVersionRead, Qt::UniqueConnection);
    if (!pController->ReadPropertiesAfterFirmwareUpdate(reinterpret_cast<uintptr_t>(this),
                                                        m_sUpdatedStationName, unProperty)) {
        disconnect(pController, &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this,
                   nullptr);
        m_eFailure = FirmwareWizard_Failure_CouldNotGetValue;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
    }
}

void CQVRFirmwareWizard::OnStationVersionRead(uintptr_t hContext, QString strName,
                                              uint32_t nPropertiesMask, bool bSuccess,
                                              QString strJsonResults) {
    if (hContext != reinterpret_cast<uintptr_t>(this))
        return;
    disconnect(CQBaseStationController::Instance(),
               &CQBaseStationController::SIG_BaseStationReadPropertiesDone, this, nullptr);
    if (m_eState == FirmwareWizard_State_Closed || !m_pTarget)
        return;
    Json::Value properties;
    const std::string sKey = std::to_string(nPropertiesMask);
    const bool bRead =
        bSuccess && Json_ParseString(strJsonResults.toStdString(), properties) == JsonResult_Ok &&
        JsonHasMember(properties, sKey);
    const uint64_t ulReported = bRead ? JsonGetUint64(properties, sKey) : 0;
    const uint64_t ulRequired = m_pTarget->currentEntry.requiredVersion;
    m_log.Log("%s: runs version %llu after its update, of %llu (%s)\n",
              strName.toUtf8().constData(), static_cast<unsigned long long>(ulReported),
              static_cast<unsigned long long>(ulRequired), bRead ? "read" : "not read");
    if (!bRead) {
        m_eFailure = FirmwareWizard_Failure_CouldNotGetValue;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
    } else if (ulReported != ulRequired) {
        m_eFailure = FirmwareWizard_Failure_WirelessUpdateNotTaken;
        SetState(FirmwareWizard_State_BaseStation_WirelessFail);
    } else {
        TakeNextWirelessEntry();
    }
}

void CQVRFirmwareWizard::TakeNextWirelessEntry() {
    if (m_pTarget)
        m_pTarget->currentEntry.type = FirmwareWizard_UpdateType_Unknown;
    StartNextBaseStationUpdate(false);
}
