#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

struct BaseStationUpdateRecord_t;

/// The records of second-generation firmware updates that have not finished, kept in the status
/// app's own settings (group "BaseStationUpdate", one subgroup per station, named by its serial),
/// so that a later update finds the station again in either of its two addresses and knows
/// whether to continue the transfer. Stations that cannot have a record are counted in memory,
/// by address. The worker thread counts attempts while the GUI thread looks records up and the
/// recovery window removes them: every operation holds one lock, so each is whole.
class CFirmwareUpdateRecords {
public:
    /// The count after this attempt; the record is made on the first one.
    int RecordAttempt(const QString& strSerial, const QString& strAddress, uint64_t nHardwareId);
    /// Sets the count back to 1, so that the next attempt continues the transfer.
    void ResetAttempts(const QString& strAddress);
    void SetPromptForRecovery(bool bPrompt);
    /// By serial, Address0 or Address1, case ignored.
    bool Find(const QString& strKey, BaseStationUpdateRecord_t* pRecord) const;
    /// By address (12 hexadecimal digits) or by serial.
    void Remove(const QString& strKey);
    bool IsRecoveryPromptPending() const;

    /// The station's address in its update mode: the last byte one higher, wrapping without
    /// carry, in upper case. Empty unless the address is 12 hexadecimal digits.
    static QString GetUpdateModeAddress(const QString& strAddress);
    /// The other way: the address that a station in its update mode runs its firmware under.
    static QString GetApplicationModeAddress(const QString& strUpdateModeAddress);

private:
    static QString ShiftLastAddressByte(const QString& strAddress, unsigned unBy);
    bool FindLocked(const QString& strKey, BaseStationUpdateRecord_t* pRecord) const;

    mutable std::mutex m_mutex;
    /// For stations without a record: by address as given.
    std::map<std::string, int32_t> m_attemptsInMemory;
};
