/*
 * Looks up or makes the CLogFlood of a kind under a lock; entries are never erased, so returned
 * references stay valid.
 */
#include "vrcore/logfloods.h"

CLogFlood& CLogFloods::ForKind(std::string_view svKind) {
    const std::scoped_lock lock(m_mutex);
    auto found = m_kinds.find(svKind);
    if (found == m_kinds.end()) {
        // A kind already in the map keeps its own CLogFlood when the map is full; only new ones
        // share m_otherKinds.
        if (m_kinds.size() >= k_unMostKinds)
            return m_otherKinds;
        found = m_kinds.emplace(std::string(svKind), std::make_unique<CLogFlood>()).first;
    }
    return *found->second;
}
