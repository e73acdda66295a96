#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

/// One event of a timing ring: what happened, and when, in session microseconds.
struct TRLTimingEvent_t {
    uint8_t unKind = 0;
    uint32_t unTime = 0;
};

/// Events that a timing ring keeps.
constexpr size_t k_unTimingRingCapacity = 1024;

/// A ring as it was when read: all its slots, the newest first, and how many were ever written.
struct TRLTimingRingView_t {
    std::array<TRLTimingEvent_t, k_unTimingRingCapacity> newestFirst;
    size_t unWritten = 0;
};

/// The session's timing rings, which the debug panel draws and logs: ring 0 holds the headset's
/// send times of its tracking records, ring 1 their arrival, ring 2 the encoders' finished frames
/// and ring 3 the headset device's events. Each ring keeps its newest 1024 events under its own
/// write index.
///
/// Threads: the link's receive thread and the encoders' output threads append, the debug panel's
/// window thread reads; each ring has a lock of its own, held for one copy.
class TRLTimingRings {
public:
    static constexpr size_t k_unRings = 4;
    static constexpr size_t k_unCapacity = k_unTimingRingCapacity;

    /// A ring number outside 0 to 3 is ignored.
    void Append(int nRing, uint8_t unKind, uint32_t unTime);
    /// Empty for a ring number outside 0 to 3.
    TRLTimingRingView_t Read(int nRing) const;

private:
    struct Ring_t {
        mutable std::mutex mutex;
        std::array<TRLTimingEvent_t, k_unCapacity> events{}; ///< Under the mutex.
        size_t unWriteIndex = 0;                             ///< The newest event's slot.
        size_t unWritten = 0;                                ///< At most the capacity.
    };

    std::array<Ring_t, k_unRings> m_rings;
};
