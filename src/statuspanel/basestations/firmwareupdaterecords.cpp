#include "statuspanel/basestations/firmwareupdaterecords.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

constexpr const char* k_pchGroup = "BaseStationUpdate";
constexpr const char* k_pchAddress0 = "Address0";
constexpr const char* k_pchAddress1 = "Address1";
constexpr const char* k_pchHardwareId = "HardwareId";
constexpr const char* k_pchAttempts = "Attempts";
constexpr const char* k_pchPromptForRecovery = "PromptForRecovery";

/// 12 hexadecimal digits.
bool IsRadioAddress(const QString& strText) {
    return strText.size() == 12 && std::all_of(strText.begin(), strText.end(), [](QChar ch) {
               return ch.isDigit() || (ch.toLower() >= u'a' && ch.toLower() <= u'f');
           });
}

/// The store, opened on the group of the records.
class CRecordStore {
public:
    CRecordStore() { m_settings.beginGroup(QLatin1String(k_pchGroup)); }
    QSettings& operator*() { return m_settings; }
    QSettings* operator->() { return &m_settings; }

    /// The first subgroup whose name or address equals the key, case ignored; empty for none.
    /// With bAddressesOnly, the name is not compared.
    QString FindSubgroup(const QString& strKey, bool bAddressesOnly) {
        if (strKey.isEmpty())
            return {};
        for (const QString& strSubgroup : m_settings.childGroups()) {
            m_settings.beginGroup(strSubgroup);
            const bool bMatch =
                (!bAddressesOnly && strSubgroup.compare(strKey, Qt::CaseInsensitive) == 0) ||
                m_settings.value(QLatin1String(k_pchAddress0))
                        .toString()
                        .compare(strKey, Qt::CaseInsensitive) == 0 ||
                m_settings.value(QLatin1String(k_pchAddress1))
                        .toString()
                        .compare(strKey, Qt::CaseInsensitive) == 0;
            m_settings.endGroup();
            if (bMatch)
                return strSubgroup;
        }
        return {};
    }

private:
    QSettings m_settings;
};

} // namespace

QString CFirmwareUpdateRecords::ShiftLastAddressByte(const QString& strAddress, unsigned unBy) {
    if (!IsRadioAddress(strAddress))
        return {};
    const QString strLastByte =
        QString::number((strAddress.right(2).toUInt(nullptr, 16) + unBy) % 256, 16)
            .rightJustified(2, u'0');
    return (strAddress.left(10) + strLastByte).toUpper();
}

QString CFirmwareUpdateRecords::GetUpdateModeAddress(const QString& strAddress) {
    return ShiftLastAddressByte(strAddress, 1);
}

QString CFirmwareUpdateRecords::GetApplicationModeAddress(const QString& strUpdateModeAddress) {
    return ShiftLastAddressByte(strUpdateModeAddress, 255);
}

bool CFirmwareUpdateRecords::FindLocked(const QString& strKey,
                                        BaseStationUpdateRecord_t* pRecord) const {
    CRecordStore store;
    const QString strSubgroup = store.FindSubgroup(strKey, false);
    if (strSubgroup.isEmpty())
        return false;
    if (pRecord) {
        store->beginGroup(strSubgroup);
        pRecord->sSubgroup = strSubgroup;
        pRecord->sAddress0 = store->value(QLatin1String(k_pchAddress0)).toString();
        pRecord->sAddress1 = store->value(QLatin1String(k_pchAddress1)).toString();
        pRecord->nHardwareId = store->value(QLatin1String(k_pchHardwareId), 0).toULongLong();
        pRecord->nAttempts = store->value(QLatin1String(k_pchAttempts), 0).toInt();
        store->endGroup();
    }
    return true;
}

bool CFirmwareUpdateRecords::Find(const QString& strKey, BaseStationUpdateRecord_t* pRecord) const {
    const std::scoped_lock lock(m_mutex);
    return FindLocked(strKey, pRecord);
}

int CFirmwareUpdateRecords::RecordAttempt(const QString& strSerial, const QString& strAddress,
                                          uint64_t nHardwareId) {
    const std::scoped_lock lock(m_mutex);
    CRecordStore store;
    if (BaseStationUpdateRecord_t record; FindLocked(strAddress, &record)) {
        const int nCount = record.nAttempts + 1;
        store->beginGroup(record.sSubgroup);
        store->setValue(QLatin1String(k_pchAttempts), nCount);
        store->setValue(QLatin1String(k_pchPromptForRecovery), true);
        store->endGroup();
        return nCount;
    }
    if (strSerial.startsWith(QLatin1String("FSX-")) && IsRadioAddress(strAddress)) {
        store->beginGroup(strSerial);
        store->setValue(QLatin1String(k_pchAddress0), strAddress);
        store->setValue(QLatin1String(k_pchAddress1), GetUpdateModeAddress(strAddress));
        store->setValue(QLatin1String(k_pchHardwareId),
                        QVariant::fromValue<qulonglong>(nHardwareId));
        store->setValue(QLatin1String(k_pchAttempts), 1);
        store->setValue(QLatin1String(k_pchPromptForRecovery), true);
        store->endGroup();
        return 1;
    }
    return ++m_attemptsInMemory[strAddress.toStdString()];
}

void CFirmwareUpdateRecords::ResetAttempts(const QString& strAddress) {
    if (strAddress.isEmpty())
        return;
    const std::scoped_lock lock(m_mutex);
    CRecordStore store;
    if (const QString strSubgroup = store.FindSubgroup(strAddress, false); !strSubgroup.isEmpty()) {
        store->beginGroup(strSubgroup);
        store->setValue(QLatin1String(k_pchAttempts), 1);
        store->endGroup();
    }
    if (auto it = m_attemptsInMemory.find(strAddress.toStdString()); it != m_attemptsInMemory.end())
        it->second = 1;
}

void CFirmwareUpdateRecords::SetPromptForRecovery(bool bPrompt) {
    const std::scoped_lock lock(m_mutex);
    CRecordStore store;
    for (const QString& strSubgroup : store->childGroups())
        store->setValue(strSubgroup + u'/' + QLatin1String(k_pchPromptForRecovery), bPrompt);
}

void CFirmwareUpdateRecords::Remove(const QString& strKey) {
    const std::scoped_lock lock(m_mutex);
    CRecordStore store;
    const QString strSubgroup = IsRadioAddress(strKey) ? store.FindSubgroup(strKey, true) : strKey;
    if (!strSubgroup.isEmpty() && store->childGroups().contains(strSubgroup))
        store->remove(strSubgroup);
    m_attemptsInMemory.erase(strKey.toStdString());
}

bool CFirmwareUpdateRecords::IsRecoveryPromptPending() const {
    const std::scoped_lock lock(m_mutex);
    CRecordStore store;
    for (const QString& strSubgroup : store->childGroups()) {
        if (store->value(strSubgroup + u'/' + QLatin1String(k_pchPromptForRecovery), true).toBool())
            return true;
    }
    return false;
}

// The controller's access, from the GUI thread and the worker.

int CQBaseStationController::RecordFirmwareUpdateAttempt(const QString& strSerial,
                                                         const QString& strAddress,
                                                         uint64_t nHardwareId) {
    return m_updateRecords.RecordAttempt(strSerial, strAddress, nHardwareId);
}

void CQBaseStationController::ResetFirmwareUpdateAttempts(const QString& strAddress) {
    m_updateRecords.ResetAttempts(strAddress);
}

void CQBaseStationController::SetPromptForRecovery(bool bPrompt) {
    m_updateRecords.SetPromptForRecovery(bPrompt);
}

bool CQBaseStationController::FindFirmwareUpdateRecord(const QString& strKey,
                                                       BaseStationUpdateRecord_t* pRecord) {
    return m_updateRecords.Find(strKey, pRecord);
}

void CQBaseStationController::RemoveFirmwareUpdateRecord(const QString& strKey) {
    m_updateRecords.Remove(strKey);
}

bool CQBaseStationController::IsRecoveryPromptPending() {
    return m_updateRecords.IsRecoveryPromptPending();
}

void CQBaseStationController::RaiseRecoveryPromptWarning() {
    // The status window's warnings cannot ask this library, so the prompt is raised from here.
    if (IsRecoveryPromptPending())
        CQVRStatusController::Instance()->AddDismissableWarning(
            DismissableWarning_BaseStationUpdateFailedToComplete, {});
}
