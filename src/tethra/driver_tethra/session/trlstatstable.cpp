/*
 * Holds named statistics as doubles, both our own and those received from the peer. SetValue marks
 * a name as local and notes real changes, FillStatistics picks which names go out next, and
 * ReceiveStatistics takes in the peer's records without touching local names. Short texts travel
 * in the same table, as the eight bytes of a double under a name whose first byte has its top bit
 * set. Every access goes through one mutex.
 */
#include "tethra/driver_tethra/session/trlstatstable.h"

#include "tethra/driver_tethra/link/trlclock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

void TRLStatsTable::SetValue(std::string_view svName, double flValue) {
    const std::scoped_lock lock(m_mutex);
    // A new name starts at 0.0, so a first value of 60 counts as a change and a first value of 0
    // does not.
    auto [it, bInserted] = m_values.try_emplace(std::string(svName), 0.0);
    // A NaN compares unequal to everything, yet it never counts as a change.
    if (!std::isnan(flValue) && !std::isnan(it->second) && it->second != flValue)
        m_changed.insert(it->first);
    it->second = flValue;
    m_local.insert(it->first);
    m_updateTimes[it->first] = static_cast<int32_t>(TRLGetMicroseconds32());
}

double TRLStatsTable::GetValue(std::string_view svName, double flDefault) const {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_values.find(svName);
    return it != m_values.end() ? it->second : flDefault;
}

int32_t TRLStatsTable::GetUpdateTime(std::string_view svName) const {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_updateTimes.find(svName);
    return it != m_updateTimes.end() ? it->second : 0;
}

// The first record walks through all names in turn, so that unchanged ones are repeated too; the
// others serve changed names first and join the walk when none are left. With names a, b, c, the
// cursor at c and c changed, three records carry a, c, b, and the cursor ends at b.
size_t TRLStatsTable::FillStatistics(std::span<TRLStatisticRecord_t> records) {
    const std::scoped_lock lock(m_mutex);
    for (size_t unRecord = 0; unRecord < records.size(); ++unRecord) {
        TRLStatisticRecord_t& record = records[unRecord];
        record = {};
        if (m_values.empty())
            continue;
        std::string sName;
        if (unRecord == 0 || m_changed.empty()) {
            auto it = m_values.upper_bound(m_sCursor);
            if (it == m_values.end())
                it = m_values.begin();
            sName = m_sCursor = it->first;
        } else {
            sName = *m_changed.begin();
            m_changed.erase(m_changed.begin());
        }
        // The record was zeroed, so a shorter name is padded with zeros; one of full length has no
        // terminator, and a longer one is cut.
        std::memcpy(record.name, sName.data(),
                    std::min(sName.size(), TRLStatisticRecord_t::k_unNameLength));
        record.value = m_values[sName];
        record.nUpdateTime = m_updateTimes[sName];
    }
    return records.size();
}

void TRLStatsTable::ReceiveStatistics(std::span<const TRLStatisticRecord_t> records,
                                      int32_t nClockOffset) {
    const std::scoped_lock lock(m_mutex);
    for (const TRLStatisticRecord_t& record : records) {
        const std::string sName(record.name,
                                strnlen(record.name, TRLStatisticRecord_t::k_unNameLength));
        // A name once set on this side stays ours: the peer's value for it is ignored.
        if (sName.empty() || m_local.contains(sName))
            continue;
        double flValue = 0;
        // Read by byte offset and copied, as 20 is not a multiple of the 8 bytes a double is
        // normally aligned to. The offsets must match the record's layout.
        std::memcpy(&flValue, reinterpret_cast<const std::byte*>(&record) + 20, sizeof(flValue));
        int32_t nTime = 0;
        std::memcpy(&nTime, reinterpret_cast<const std::byte*>(&record) + 28, sizeof(nTime));
        m_values[sName] = flValue;
        // Added as unsigned numbers because the microsecond clock wraps and signed overflow would
        // be undefined.
        m_updateTimes[sName] = static_cast<int32_t>(static_cast<uint32_t>(nTime) +
                                                    static_cast<uint32_t>(nClockOffset));
    }
}

// Marks a name as that of a text: a leading 'H' (0x48) becomes 0xC8. This keeps a text and a
// number of the same name apart.
std::string TRLStatsTable::TextName(std::string_view svName) {
    std::string sName(svName);
    if (!sName.empty())
        sName[0] = static_cast<char>(static_cast<uint8_t>(sName[0]) | 0x80);
    return sName;
}

std::string TRLStatsTable::GetPeerText(std::string_view svName, std::string_view svDefault) const {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_values.find(TextName(svName));
    if (it == m_values.end())
        return std::string(svDefault);
    const auto text = std::bit_cast<std::array<char, sizeof(double)>>(it->second);
    // A text of eight characters fills the double and has no terminator, hence the bounded length.
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

bool TRLStatsTable::HasStatistic(std::string_view svName) const {
    const std::scoped_lock lock(m_mutex);
    return m_values.contains(TextName(svName)) || m_values.contains(svName);
}

std::vector<TRLStatisticEntry_t> TRLStatsTable::Snapshot() const {
    const std::scoped_lock lock(m_mutex);
    std::vector<TRLStatisticEntry_t> entries;
    entries.reserve(m_values.size());
    for (const auto& [sName, flValue] : m_values) {
        // Whether the entry is local is looked up under the stored name, before the text mark is
        // taken off below.
        TRLStatisticEntry_t entry{
            .sName = sName, .flValue = flValue, .bLocal = m_local.contains(sName)};
        if (!sName.empty() && (static_cast<unsigned char>(sName[0]) & 0x80)) {
            entry.bText = true;
            entry.sName[0] = static_cast<char>(sName[0] & 0x7F);
            // The ninth byte stays 0 and ends a text that uses all eight.
            char text[sizeof(double) + 1] = {};
            std::memcpy(text, &flValue, sizeof(double));
            entry.sText = text;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
