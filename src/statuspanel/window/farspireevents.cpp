/*
 * Keeps recently seen tracking events per key until they run out, and answers which of them warn
 * or block. Record adds or renews a record, Expire sweeps out the old ones, and the queries read
 * what is left. The queries compare no times themselves, so a record past its expiry still counts
 * until Expire is called.
 */
#include "statuspanel/window/farspireevents.h"

#include "statuspanel/window/statuscodes.h"

#include <algorithm>
#include <array>

namespace {

struct Lifetime_t {
    uint32_t unFirstType;
    uint32_t unLastType;
    double flSeconds;
};

// Both ends of a range belong to it and the first matching row wins, so the rows depend on the
// numeric order of the event types.
constexpr std::array<Lifetime_t, 5> k_lifetimes{{
    {Farspire_BasestationFactoryError, Farspire_BasestationFactoryError, 4.0},
    {Farspire_Disambiguator_TooManyBasestations, Farspire_Disambiguator_TdmConfigurationError, 0.5},
    {Farspire_Optical_Basestation_Sync_Warning, Farspire_BasestationInternalFault_07, 4.0},
    {Farspire_RecommendControllerUpgradeOverUsb, Farspire_RecommendControllerUpgradeOverUsb,
     86400.0},
    {Farspire_BasestationsSyncOnBeamChannelConflict, Farspire_BasestationsSyncOnBeamChannelConflict,
     4.0},
}};

/// The blocking events, most severe first.
constexpr std::array<uint32_t, 12> k_severityOrder = {
    Farspire_RecommendControllerUpgradeOverUsb,   Farspire_BasestationInternalFault_04,
    Farspire_BasestationInternalFault_05,         Farspire_BasestationInternalFault_02,
    Farspire_BasestationInternalFault_03,         Farspire_BasestationFactoryError,
    Farspire_BasestationInternalFault_06,         Farspire_BasestationInternalFault_07,
    Farspire_BasestationInternalFault_01,         Farspire_Disambiguator_TooManyBasestations,
    Farspire_Disambiguator_TdmConfigurationError, Farspire_Disambiguator_TdmMasterBaseInSlaveMode,
};

constexpr std::array<uint32_t, 4> k_warningEvents = {
    Farspire_Optical_Basestation_Sync_Warning, Farspire_BasestationSingleBaseModeHint,
    Farspire_BasestationSingleLaserFailed, Farspire_BasestationsSyncOnBeamChannelConflict};

} // namespace

double CFarspireEventStore::GetLifetime(uint32_t unType) {
    for (const Lifetime_t& lifetime : k_lifetimes) {
        if (unType >= lifetime.unFirstType && unType <= lifetime.unLastType)
            return lifetime.flSeconds;
    }
    return 0;
}

double CFarspireEventStore::Record(uint32_t unKey, uint32_t unType, int32_t nValue, double flNow) {
    QHash<uint32_t, Record_t>& records = m_keys[unKey];
    auto it = records.find(unType);
    // A type seen again keeps its record and value, and only the times move: a
    // Farspire_BasestationFactoryError seen at 10.0 and again at 12.0 expires at 16.0 rather than
    // 14.0.
    if (it == records.end())
        it = records.insert(unType, Record_t{.unType = unType, .nValue = nValue});
    it->flLastSeen = flNow;
    it->flExpires = flNow + GetLifetime(unType);
    return it->flExpires;
}

void CFarspireEventStore::Expire(double flNow) {
    for (auto key = m_keys.begin(); key != m_keys.end();) {
        // The comparison is strict, so a record with a lifetime of 0 survives a sweep at its own
        // time and goes at the next later one.
        key->removeIf([flNow](const auto& record) { return record.value().flExpires < flNow; });
        // Has only tests whether the key exists, so a key left empty must go too; erase already
        // returns the next key.
        key = key->isEmpty() ? m_keys.erase(key) : std::next(key);
    }
}

bool CFarspireEventStore::HasWarningEvent(uint32_t unKey, uint32_t unType) const {
    // value() yields an empty hash for an unknown key, so asking adds no key that Has would then
    // report.
    return std::ranges::find(k_warningEvents, unType) != k_warningEvents.end() &&
           m_keys.value(unKey).contains(unType);
}

uint32_t CFarspireEventStore::GetMostSevere(uint32_t unKey) const {
    const auto key = m_keys.constFind(unKey);
    if (key == m_keys.constEnd())
        return 0;
    // Walks the severity order rather than the key's records, so the first hit is the most severe;
    // a record whose type is not in that list gives 0.
    const auto it = std::ranges::find_if(k_severityOrder,
                                         [&](uint32_t unType) { return key->contains(unType); });
    return it == k_severityOrder.end() ? 0 : *it;
}

int32_t CFarspireEventStore::GetValue(uint32_t unKey, uint32_t unType) const {
    return m_keys.value(unKey).value(unType).nValue;
}
