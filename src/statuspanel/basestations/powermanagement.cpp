// When the base stations sleep and wake: the user's mode, the stations the app may manage and
// how that list is stored, the inactivity timer, and what the answers change.

#include "statuspanel/basestations/basestationcontroller.h"

#include "statuspanel/basestations/basestationhost.h"
#include "statuspanel/basestations/powermanagedlist.h"
#include "statuspanel/basestations/runtimeaccess.h"
#include "statuspanel/basestations/settingsaccess.h"
#include "statuspanel/kit/clocktimer.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"

#include <QSettings>

namespace {

constexpr const char* k_pchLumetraSection = "lumetra";
constexpr const char* k_pchFarspireSection = "driver_farspire";
constexpr const char* k_pchModeKey = "basestationPowerManagement";
constexpr const char* k_pchTipKey = "ShowBaseStationPowerManagementTip";
constexpr const char* k_pchTimeoutKey = "InactivityTimeoutForBaseStations";
constexpr const char* k_pchListKey = "PowerManagedBaseStations2";
constexpr const char* k_pchOlderListKey = "PowerManagedBaseStations";
/// The oldest list, in the status app's own settings: one key per station.
constexpr const char* k_pchOldestListGroup = "basestationpowermanagement";
constexpr const char* k_pchEnableOperation = "BaseStation_EnablePowerManagement";

constexpr int k_nMillisecondsPerMinute = 60'000;

bool IsHeadsetInStandby() {
    vr::IVRSystem* pSystem = vr::VRSystem();
    return pSystem && pSystem->GetTrackedDeviceActivityLevel(vr::k_unTrackedDeviceIndex_Hmd) ==
                          vr::DeviceActivityLevel_Standby;
}

/// Moves the oldest list into the older one's setting.
void MigrateOldestList() {
    QSettings settings;
    settings.beginGroup(QLatin1String(k_pchOldestListGroup));
    QStringList names = settings.childKeys();
    settings.endGroup();
    if (names.isEmpty())
        return;
    for (QString& strName : names) {
        if (!strName.startsWith(QLatin1String("FSX-")))
            strName.prepend(QLatin1String("FSX-"));
    }
    WriteStringSetting(k_pchFarspireSection, k_pchOlderListKey, names.join(u',').toStdString());
    settings.remove(QLatin1String(k_pchOldestListGroup));
}

void MigrateOlderList() {
    const QString strOlder = QString::fromStdString(
        ReadStringSetting(k_pchFarspireSection, k_pchOlderListKey).value_or(std::string()));
    if (strOlder.isEmpty())
        return;
    const QString strList = MigrateOlderPowerManagedList(strOlder);
    if (strList.isEmpty())
        return;
    WriteStringSetting(k_pchFarspireSection, k_pchListKey, strList.toStdString());
    RemoveSetting(k_pchFarspireSection, k_pchOlderListKey);
}

} // namespace

void CQBaseStationController::LoadPowerManagedBaseStations() {
    // Which stored stations stay in the list depends on the manifest's radio versions.
    LoadFirmwareManifest();
    if (!HasSettings())
        return;
    MigrateOldestList();
    MigrateOlderList();
    const QString strList = QString::fromStdString(
        ReadStringSetting(k_pchFarspireSection, k_pchListKey).value_or(std::string()));
    for (const PowerManagedEntry_t& entry : ParsePowerManagedList(strList)) {
        if (FindBaseStation(QString::fromStdString(entry.sName)))
            continue;
        auto pRecord = std::make_unique<BaseStationRecord_t>();
        pRecord->sSerial = entry.sName;
        pRecord->nGeneration = entry.nGeneration;
        pRecord->bPowerManaged = entry.bManaged;
        m_records.push_back(std::move(pRecord));
    }
}

void CQBaseStationController::SavePowerManagedBaseStations() {
    if (!HasSettings())
        return;
    bool bAnyDirty = false;
    QStringList entries;
    for (const auto& pRecord : m_records) {
        bAnyDirty |= std::exchange(pRecord->bDirty, false);
        // Stations whose hardware the manifest does not know drop out at this write.
        if (pRecord->bForgotten ||
            (pRecord->nHardwareId != 0 && pRecord->nManifestRadioVersion == 0))
            continue;
        entries << FormatPowerManagedEntry(
            {pRecord->sSerial, pRecord->nGeneration, pRecord->bPowerManaged});
    }
    if (bAnyDirty)
        WriteStringSetting(k_pchFarspireSection, k_pchListKey, entries.join(u',').toStdString());
}

void CQBaseStationController::CreateInactivityTimer() {
    const int nMinutes = GetInactivityTimeoutMinutes(
        ReadInt32Setting(k_pchFarspireSection, k_pchTimeoutKey).value_or(0));
    if (nMinutes == 0)
        return;
    if (!m_pInactivityTimer) {
        m_pInactivityTimer = new CQClockTimer(this);
        connect(m_pInactivityTimer, &CQClockTimer::timeout, this,
                &CQBaseStationController::OnSystemInactivityTimeout);
    }
    m_log.Log("[Bluetooth Controller] Setting system inactivity timeout to %d minutes.\n",
              nMinutes);
    m_pInactivityTimer->setInterval(nMinutes * k_nMillisecondsPerMinute);
}

bool CQBaseStationController::ApplyStoredPowerManagementMode() {
    const int nMode =
        ClampPowerManagementMode(ReadInt32Setting(k_pchLumetraSection, k_pchModeKey).value_or(0));
    m_bStartupWakePending = nMode != 0 && m_bActivatedAtStartup;
    const bool bSent = EnablePowerManagement(nMode);
    if (!bSent)
        m_bStartupWakePending = false;
    return bSent;
}

bool CQBaseStationController::EnablePowerManagement(int nMode) {
    if (!PassesRequestGate(k_pchEnableOperation, QString()))
        return false;
    const bool bWasOn = m_nPowerManagementMode != 0;
    const bool bOn = nMode != 0;
    if (bWasOn == bOn) {
        if (bOn)
            m_nPowerManagementMode = nMode;
        return false;
    }
    if (m_bPowerRequestInFlight)
        return false;
    m_nPowerManagementMode = nMode;
    if (!bOn) {
        if (m_pInactivityTimer)
            m_pInactivityTimer->stop();
        if (!m_bInactivityStandby)
            return false;
    }
    const bool bSent = RequestPowerState(true, true, nullptr);
    if (bOn && m_pInactivityTimer && vr::VRSystem() && IsHeadsetInStandby())
        m_pInactivityTimer->start();
    return bSent;
}

void CQBaseStationController::ChangePowerManagementMode(int nMode) {
    if (m_nPowerManagementMode != 0 && nMode != 0)
        m_nPowerManagementMode = nMode;
}

bool CQBaseStationController::RestartPowerManagement() {
    if (m_nPowerManagementMode == 0 || m_bPowerRequestInFlight)
        return false;
    for (int nIndex = 0; nIndex < static_cast<int>(vr::k_unMaxTrackedDeviceCount); ++nIndex)
        AddOrUpdateBaseStation(nIndex);
    for (const auto& pRecord : m_records) {
        if (pRecord->bPowerRequestPending)
            return false;
    }
    const int nMode = std::exchange(m_nPowerManagementMode, 0);
    return EnablePowerManagement(nMode);
}

bool CQBaseStationController::SetBaseStationPowerManaged(const QString& strName, bool bManaged) {
    if (!PassesRequestGate(k_pchEnableOperation, strName))
        return false;
    BaseStationRecord_t* pRecord = FindBaseStation(strName);
    if (!pRecord || pRecord->bForgotten || pRecord->bPowerManaged == bManaged)
        return false;
    pRecord->bPowerManaged = bManaged;
    pRecord->bDirty = true;
    SavePowerManagedBaseStations();
    if (m_nPowerManagementMode == 0 || !bManaged)
        return false;
    ++pRecord->nPowerRequestCount;
    pRecord->bPowerRequestPending = true;
    emit SIG_BaseStationPowerManagement(
        {QStringLiteral("%1:%2").arg(QString::fromStdString(pRecord->sSerial)).arg(PowerState_On)});
    return true;
}

bool CQBaseStationController::ForgetBaseStation(const QString& strName) {
    BaseStationRecord_t* pRecord = FindBaseStation(strName);
    if (!pRecord)
        return false;
    if (pRecord->bForgotten)
        return true;
    m_log.Log("[Bluetooth Controller] Forgetting %s from Power Management.\n",
              pRecord->sSerial.c_str());
    pRecord->bForgotten = true;
    pRecord->bDirty = true;
    SavePowerManagedBaseStations();
    return true;
}

void CQBaseStationController::OnEnterStandbyMode(vr::TrackedDeviceIndex_t nDeviceIndex) {
    if (nDeviceIndex == vr::k_unTrackedDeviceIndex_Hmd && m_pInactivityTimer)
        m_pInactivityTimer->start();
}

void CQBaseStationController::OnLeaveStandbyMode(vr::TrackedDeviceIndex_t nDeviceIndex) {
    if (nDeviceIndex != vr::k_unTrackedDeviceIndex_Hmd || !m_pInactivityTimer)
        return;
    m_pInactivityTimer->stop();
    if (!m_bInactivityStandby || IsHostShuttingDown())
        return;
    m_log.Log("[Bluetooth Controller] System activity detected, turn on Base Stations.\n");
    emit SIG_BaseStationPowerManagementStatusUpdate(PowerManagementStatusUpdate_ActivityWake);
    RequestPowerState(true, false, nullptr);
}

void CQBaseStationController::OnSystemInactivityTimeout() {
    if (!m_bInitialized || !m_bActive || m_bFirmwareUpdate || m_bInactivityStandbyBlocked)
        return;
    if (!vr::VRSystem() || !m_pInactivityTimer || !IsHeadsetInStandby())
        return;
    m_log.Log("[Bluetooth Controller] System inactivity after %d minutes.\n",
              m_pInactivityTimer->interval() / k_nMillisecondsPerMinute);
    m_bInactivityStandby = RequestPowerState(false, false, nullptr);
    if (!m_bInactivityStandby)
        return;
    m_log.Log("[Bluetooth Controller] System inactivity, turn off Base Stations.\n");
    emit SIG_BaseStationPowerManagementStatusUpdate(PowerManagementStatusUpdate_InactivityStandby);
}

void CQBaseStationController::OnBaseStationPowerManagementDone(QStringList resultList) {
    const double flNow = GetSecondsSinceStart();
    if (resultList.isEmpty()) {
        for (const auto& pRecord : m_records) {
            pRecord->bPowerRequestPending = false;
            pRecord->fLastFailureTime = flNow;
            ++pRecord->nFailureCount;
        }
    }
    for (const QString& strEntry : resultList) {
        PowerManagementAnswer_t answer;
        BaseStationRecord_t* pRecord = nullptr;
        if (!ParsePowerManagementAnswer(strEntry, &answer) ||
            !(pRecord = FindBaseStation(answer.strName)))
            continue;
        pRecord->bPowerRequestPending = false;
        if (answer.bSuccess) {
            pRecord->fLastSuccessTime = flNow;
            pRecord->nFailureCount = 0;
        } else {
            ++pRecord->nFailureCount;
            pRecord->fLastFailureTime = flNow;
        }
        m_log.Log("[Bluetooth Controller] Power Management: %s, %s, Operation:%s, Result:%s.\n",
                  answer.strName.toLatin1().constData(),
                  answer.bFound ? "Found In Scan" : "Not Detected",
                  GetPowerStateText(answer.nState), answer.bSuccess ? "Success" : "Fail");
    }
    m_bPowerRequestInFlight = false;
    if (m_eStatus == BluetoothControllerStatus_Connecting && m_bTransition) {
        SetStatus(BluetoothControllerStatus_Connected);
        m_bTransition = false;
        emit SIG_ActivationStateChangeCompleted();
    }
    RefreshRadioProperties();
    emit SIG_BaseStationPowerManagementDone();
}

bool CQBaseStationController::RequestShutdownStandby(bool bSkipPowerManagement) {
    if (bSkipPowerManagement || m_bInactivityStandby)
        return false;
    QStringList sent;
    if (!RequestPowerState(false, false, &sent))
        return false;
    emit SIG_BaseStationPowerManagementStatusUpdate(PowerManagementStatusUpdate_ShutdownStandby);
    for (const QString& strEntry : sent) {
        const QString strName = strEntry.section(u':', 0, 0);
        if (const BaseStationRecord_t* pRecord = FindBaseStation(strName)) {
            m_log.Log("[Bluetooth Controller] Shutdown: Power managing: %s (%s)\n",
                      pRecord->sSerial.c_str(), GetGenerationText(pRecord->nGeneration));
        }
    }
    return true;
}

void CQBaseStationController::OnPromotePowerManagementDialogClosed(bool bEnablePowerManagement) {
    m_pPromoteDialog = nullptr;
    if (!HasSettings())
        return;
    if (!bEnablePowerManagement) {
        WriteInt32Setting(k_pchLumetraSection, k_pchTipKey, 0);
        return;
    }
    WriteInt32Setting(k_pchLumetraSection, k_pchModeKey, 2);
    // The next standby of the headset starts the timer; nothing is woken now.
    if (!m_bPowerRequestInFlight)
        m_nPowerManagementMode = 2;
}
