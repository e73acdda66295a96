#pragma once

#include "tandril/geometry.h"
#include "tandril/tracking.h"

#include <mutex>
#include <optional>

class CPropertyManager;

/// The zero poses that the server publishes in the root path container, which every pose query
/// needs. They are read through the paths again only once the container's write sequence has
/// moved, so that a query with nothing changed makes no path lookup. For any thread.
class CZeroPoseCache {
public:
    explicit CZeroPoseCache(CPropertyManager& properties) : m_properties(properties) {}

    /// Takes the raw space to the origin's; nothing while the server has published none. The raw
    /// origin's own is the identity.
    std::optional<vr::HmdMatrix34_t> Read(vr::ETrackingUniverseOrigin eOrigin);

    /// For a new connection, whose server counts its writes afresh.
    void Forget();

private:
    struct Known_t {
        uint32_t unSequence; ///< Of the quiet root container, taken before they were read.
        std::optional<vr::HmdMatrix34_t> seated;
        std::optional<vr::HmdMatrix34_t> standing;
    };

    CPropertyManager& m_properties;

    std::mutex m_mutex;
    std::optional<Known_t> m_known; ///< Guarded by m_mutex.
};
