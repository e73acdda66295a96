#include "appcore/services/zeroposecache.h"

#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/properties/propertymanager.h"

using namespace vr;

std::optional<HmdMatrix34_t> CZeroPoseCache::Read(ETrackingUniverseOrigin eOrigin) {
    if (eOrigin == TrackingUniverseRaw)
        return k_identityMatrix34;
    if (eOrigin != TrackingUniverseSeated && eOrigin != TrackingUniverseStanding)
        return std::nullopt;

    const std::scoped_lock lock(m_mutex);
    // Taken before the reads, so that a write meanwhile makes the next call read again. Both
    // paths lie in the root container itself, which has no override or parent container.
    const std::optional<uint32_t> unSequence = m_properties.GetQuietSequence(k_ulRootPathContainer);
    if (!unSequence || !m_known || m_known->unSequence != *unSequence) {
        Known_t known{.unSequence = unSequence.value_or(0),
                      .seated = g_chaperonePaths.seated.Read(),
                      .standing = g_chaperonePaths.standing.Read()};
        m_known = unSequence ? std::optional(known) : std::nullopt;
        return eOrigin == TrackingUniverseSeated ? known.seated : known.standing;
    }
    return eOrigin == TrackingUniverseSeated ? m_known->seated : m_known->standing;
}

void CZeroPoseCache::Forget() {
    const std::scoped_lock lock(m_mutex);
    m_known.reset();
}
