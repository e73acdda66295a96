#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The stored list of the stations that the status app may put to sleep ("driver_farspire"/
// "PowerManagedBaseStations2"): entries "name:generation:managed" joined by ",", such as
// "FSX-1A2B3C4D:BS2:1". And the entries that power requests and their answers carry.

struct PowerManagedEntry_t {
    std::string sName;
    /// 1 or 2 once read; 0 (written as an empty text) when unknown.
    int nGeneration = 0;
    bool bManaged = true;
};

/// The well-formed entries in order; a name that came before is left out.
std::vector<PowerManagedEntry_t> ParsePowerManagedList(const QString& strList);
QString FormatPowerManagedEntry(const PowerManagedEntry_t& entry);
/// The older list held only names of first-generation stations, all managed.
QString MigrateOlderPowerManagedList(const QString& strOlderList);
/// "BS1", "BS2", or empty for an unknown generation.
const char* GetGenerationText(int nGeneration);

/// The setting's minutes made into the timer's: 0 for no timer, else 5 to 1440.
int GetInactivityTimeoutMinutes(int nSetting);
/// The stored mode held to 0 (off), 1 (switch off) or 2 (standby).
int ClampPowerManagementMode(int nSetting);

/// One answer of the worker: "name:state:found:success".
struct PowerManagementAnswer_t {
    QString strName;
    int nState = 0;
    bool bFound = false;
    bool bSuccess = false;
};
/// False for an entry without exactly four parts.
bool ParsePowerManagementAnswer(const QString& strEntry, PowerManagementAnswer_t* pAnswer);
/// "Off", "On", "Standby" or "Unknown".
const char* GetPowerStateText(int nState);
