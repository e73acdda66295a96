#pragma once

#include <QHash>

#include <cstdint>

/// The base-station tracking system's recent events, each kept for a lifetime that depends on its
/// type. Key 0 holds every event; the key that equals an event's value (a station's serial number)
/// holds that station's. Times are seconds since start. GUI thread only.
class CFarspireEventStore {
public:
    struct Record_t {
        uint32_t unType = 0;
        int32_t nValue = 0; ///< As first seen.
        double flLastSeen = 0;
        double flExpires = 0;
    };

    /// How long an event of the type stays after it was last seen; 0 for unknown types.
    static double GetLifetime(uint32_t unType);

    /// Returns when the record expires. The value is kept from the record's first sighting.
    double Record(uint32_t unKey, uint32_t unType, int32_t nValue, double flNow);
    /// Drops the records that expired before flNow, and keys left without records.
    void Expire(double flNow);
    void Clear(uint32_t unKey) { m_keys.remove(unKey); }
    void ClearAll() { m_keys.clear(); }

    bool Has(uint32_t unKey) const { return m_keys.contains(unKey); }
    /// Only the events that warn rather than block count here.
    bool HasWarningEvent(uint32_t unKey, uint32_t unType) const;
    /// The most severe blocking event that the key holds; 0 for none.
    uint32_t GetMostSevere(uint32_t unKey) const;
    /// 0 when the key holds no such record.
    int32_t GetValue(uint32_t unKey, uint32_t unType) const;

private:
    QHash<uint32_t, QHash<uint32_t, Record_t>> m_keys;
};
