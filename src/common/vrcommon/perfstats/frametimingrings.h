#pragma once

#include "tandril/frametiming.h"
#include "vrcommon/sharedstate/sharedpose.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// The newest frame timings, in shared memory.
template <uint32_t unCapacity>
struct FrameTimingRing_t {
    static constexpr uint32_t k_unCapacity = unCapacity;

    /// For the ring's writer. Any index will do: it is taken round the ring.
    vr::FrameTiming_t& At(uint32_t unIndex) { return records[unIndex % unCapacity]; }

    /// A copy of a record that its readers may trust, since any process may have written over
    /// the pose's bools. Any index will do.
    vr::FrameTiming_t Read(uint32_t unIndex) const {
        vr::FrameTiming_t timing = records[unIndex % unCapacity];
        timing.headPose = ReadShared(timing.headPose);
        return timing;
    }

    /// A record as the last process to write it left it, for passing on whole. Any index will do.
    vr::FrameTiming_t CopyAsWritten(uint32_t unIndex) const {
        return records[unIndex % unCapacity];
    }

    /// Fills a caller's array, oldest first, and returns how many it has filled. Its records are
    /// as long as the size field of the first says, which need not be this build's size.
    uint32_t CopyNewest(vr::FrameTiming_t* pTimings, uint32_t unCount) const {
        if (!pTimings || unCount == 0 || pTimings->unSize < sizeof(pTimings->unSize))
            return 0;
        const uint32_t unSize = pTimings->unSize;
        unCount = std::min(unCount, unCapacity);
        auto* pTarget = reinterpret_cast<std::byte*>(pTimings);
        for (uint32_t unAge = unCount; unAge-- > 0; pTarget += unSize) {
            vr::FrameTiming_t timing = Read(unNewestIndex - unAge);
            timing.unSize = unSize;
            std::memcpy(pTarget, &timing, std::min<size_t>(unSize, sizeof(timing)));
        }
        return unCount;
    }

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
