#include "statuspanel/basestations/powermanagedlist.h"

#include <algorithm>

namespace {

constexpr int k_nShortestTimeoutMinutes = 5;
constexpr int k_nLongestTimeoutMinutes = 24 * 60;

bool IsStationName(const QString& strName) {
    return strName.size() == 12 && strName.startsWith(QLatin1String("FSX-"));
}

int ParseGeneration(const QString& strText) {
    if (strText.compare(QLatin1String("BS1"), Qt::CaseInsensitive) == 0)
        return 1;
    if (strText.compare(QLatin1String("BS2"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

} // namespace

std::vector<PowerManagedEntry_t> ParsePowerManagedList(const QString& strList) {
    std::vector<PowerManagedEntry_t> entries;
    for (const QString& strEntry : strList.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = strEntry.split(u':', Qt::KeepEmptyParts);
        if (parts.size() != 3 || !IsStationName(parts[0]))
            continue;
        const int nGeneration = ParseGeneration(parts[1]);
        if (nGeneration == 0 || (parts[2] != QLatin1String("0") && parts[2] != QLatin1String("1")))
            continue;
        const std::string sName = parts[0].toStdString();
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const PowerManagedEntry_t& known) { return known.sName == sName; }))
            continue;
        entries.push_back({sName, nGeneration, parts[2] == QLatin1String("1")});
    }
    return entries;
}

const char* GetGenerationText(int nGeneration) {
    switch (nGeneration) {
    case 1:
        return "BS1";
    case 2:
        return "BS2";
    default:
        return "";
    }
}

QString FormatPowerManagedEntry(const PowerManagedEntry_t& entry) {
    return QStringLiteral("%1:%2:%3")
        .arg(QString::fromStdString(entry.sName),
             QLatin1String(GetGenerationText(entry.nGeneration)),
             QLatin1String(entry.bManaged ? "1" : "0"));
}

QString MigrateOlderPowerManagedList(const QString& strOlderList) {
    QStringList entries;
    for (const QString& strName : strOlderList.split(u',', Qt::SkipEmptyParts))
        entries << QStringLiteral("%1:BS1:1").arg(strName);
    return entries.join(u',');
}

int GetInactivityTimeoutMinutes(int nSetting) {
    if (nSetting <= 0)
        return 0;
    return std::clamp(nSetting, k_nShortestTimeoutMinutes, k_nLongestTimeoutMinutes);
}

int ClampPowerManagementMode(int nSetting) {
    return std::clamp(nSetting, 0, 2);
}

bool ParsePowerManagementAnswer(const QString& strEntry, PowerManagementAnswer_t* pAnswer) {
    const QStringList parts = strEntry.split(u':', Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    pAnswer->strName = parts[0];
    pAnswer->nState = parts[1].toInt();
    pAnswer->bFound = parts[2].toInt() != 0;
    pAnswer->bSuccess = parts[3].toInt() != 0;
    return true;
}

const char* GetPowerStateText(int nState) {
    switch (nState) {
    case 0:
        return "Off";
    case 1:
        return "On";
    case 2:
        return "Standby";
    default:
        return "Unknown";
    }
}
