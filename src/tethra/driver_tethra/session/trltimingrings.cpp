/*
 * Keeps the latest events of each ring under that ring's own lock, so a reader copies out one
 * whole ring while the others go on being written.
 */
#include "tethra/driver_tethra/session/trltimingrings.h"

void TRLTimingRings::Append(int nRing, uint8_t unKind, uint32_t unTime) {
    if (nRing < 0 || static_cast<size_t>(nRing) >= k_unRings)
        return;
    Ring_t& ring = m_rings[static_cast<size_t>(nRing)];
    const std::scoped_lock lock(ring.mutex);
    // Moving first makes the index name the newest slot; the very first event lands in slot 1.
    ring.unWriteIndex = (ring.unWriteIndex + 1) % k_unCapacity;
    ring.events[ring.unWriteIndex] = {unKind, unTime};
    if (ring.unWritten < k_unCapacity)
        ++ring.unWritten;
}

TRLTimingRingView_t TRLTimingRings::Read(int nRing) const {
    TRLTimingRingView_t view;
    if (nRing < 0 || static_cast<size_t>(nRing) >= k_unRings)
        return view;
    const Ring_t& ring = m_rings[static_cast<size_t>(nRing)];
    const std::scoped_lock lock(ring.mutex);
    // Adding the capacity first keeps the unsigned index from going below zero: with write index
    // 2, step 5 back reads slot 1021.
    for (size_t unBack = 0; unBack < k_unCapacity; ++unBack)
        view.newestFirst[unBack] =
            ring.events[(ring.unWriteIndex + k_unCapacity - unBack) % k_unCapacity];
    view.unWritten = ring.unWritten;
    return view;
}
