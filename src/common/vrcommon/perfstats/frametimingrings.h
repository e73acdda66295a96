#pragma once

#include "tandril/frametiming.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// The newest frame timings, in shared memory.
template <uint32_t unCapacity>
struct FrameTimingRing_t {
    static constexpr uint32_t k_unCapacity = unCapacity;

    /// Any index will do: it is taken round the ring.
    vr::FrameTiming_t& At(uint32_t unIndex) { return records[unIndex % unCapacity]; }
    const vr::FrameTiming_t& At(uint32_t unIndex) const { return records[unIndex % unCapacity]; }

    std::array<vr::FrameTiming_t, unCapacity> records;
    uint32_t unNewestIndex;
};

/// The member of VR_CompositorState that begins at byte 1232.
struct FrameTimingRings_t {
    FrameTimingRing_t<128> local; ///< Written by this machine's compositor.
    FrameTimingRing_t<32> remote; ///< Written by the server, from another machine's datagrams.
};
static_assert(sizeof(vr::FrameTiming_t) == 192);
static_assert(offsetof(FrameTimingRings_t, remote) == 25816 - 1232);
