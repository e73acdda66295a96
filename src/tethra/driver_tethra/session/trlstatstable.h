#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// One statistic on the wire: up to four ride in each status record.
struct TRLStatisticRecord_t {
    static constexpr size_t k_unNameLength = 20;

    char name[k_unNameLength]; ///< Zero-padded, not necessarily terminated.
    double value;              ///< Or up to 8 characters of a text statistic.
    int32_t nUpdateTime;       ///< Microseconds of the sender's clock.
} __attribute__((packed));
static_assert(sizeof(TRLStatisticRecord_t) == 32);
static_assert(offsetof(TRLStatisticRecord_t, value) == 20);
static_assert(offsetof(TRLStatisticRecord_t, nUpdateTime) == 28);

/// One statistic as the debug window and the verbose log show it.
struct TRLStatisticEntry_t {
    std::string sName; ///< A text statistic's without its marking bit.
    double flValue = 0;
    bool bLocal = false; ///< Set on this side.
    bool bText = false;
    std::string sText;
};

/// The session's named statistics, exchanged with the headset. A name whose first byte has bit 7
/// set is a text statistic: its value's 8 bytes are text. Every member takes the statistics mutex.
class TRLStatsTable {
public:
    /// A changed value is queued for the peer; the name counts as set on this side from now on.
    void SetValue(std::string_view svName, double flValue);
    double GetValue(std::string_view svName, double flDefault = 0) const;

    /// Record 0, and every record once nothing changed is left, takes the name after the
    /// round-robin cursor; the others take changed names first. Returns the count filled.
    size_t FillStatistics(std::span<TRLStatisticRecord_t> records);

    /// A name set on this side keeps its value. nClockOffset turns the peer's times into ours.
    void ReceiveStatistics(std::span<const TRLStatisticRecord_t> records, int32_t nClockOffset);

    /// The text of the peer's text statistic of that name, or the default.
    std::string GetPeerText(std::string_view svName, std::string_view svDefault = {}) const;
    bool HasStatistic(std::string_view svName) const;

    /// Microseconds of our clock when the value was last set or received; 0 when absent.
    int32_t GetUpdateTime(std::string_view svName) const;

    /// Every statistic, in name order.
    std::vector<TRLStatisticEntry_t> Snapshot() const;

private:
    static std::string TextName(std::string_view svName);

    mutable std::mutex m_mutex;
    std::map<std::string, double, std::less<>> m_values;
    std::map<std::string, int32_t, std::less<>> m_updateTimes;
    std::set<std::string, std::less<>> m_changed;
    std::set<std::string, std::less<>> m_local;
    std::string m_sCursor;
};
