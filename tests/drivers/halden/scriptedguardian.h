/*
 * Provides a fixed play space for tests and the universe id that belongs to it. The constructor
 * computes the points once, Apply writes them into the runtime's control, and UniverseId hashes
 * the same points and dimensions. Both work from the same members, so a change to a point or a
 * dimension has to be made before either is called, or the id no longer fits what the runtime
 * reports.
 */
#pragma once

#include "libovr/haldencontrol.h"

#include "vrcore/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace support {

/// A guardian of 3 x 2 m around (0.5, -0.25): the outer boundary has 40 points on three of its
/// sides, the fourth closing the loop, so that most of them lie on a line.
struct Guardian_t {
    static constexpr float k_flCentreX = 0.5f;
    static constexpr float k_flCentreZ = -0.25f;
    static constexpr float k_flHeight = 2.5f;
    static constexpr uint32_t k_unOuterPoints = 40;

    std::vector<OvrVector3f_t> outer;
    std::vector<OvrVector3f_t> playArea;
    OvrVector3f_t outerDimensions{3, k_flHeight, 2};
    OvrVector3f_t playAreaDimensions{3, 0, 2};

    Guardian_t() {
        // Corners relative to the centre. With the centre added, the play area runs from (-1,
        // -1.25) to (2, 0.75) in x and z.
        const OvrVector3f_t corners[] = {
            {-1.5f, 0, -1}, {1.5f, 0, -1}, {1.5f, 0, 1}, {-1.5f, 0, 1}};
        for (const OvrVector3f_t& corner : corners)
            playArea.push_back({corner.x + k_flCentreX, 0, corner.z + k_flCentreZ});
        // 3 m, 2 m and 3 m of sides, a point about every 0.2 m.
        constexpr uint32_t k_rgunSteps[] = {15, 10, 14};
        for (uint32_t unSide = 0; unSide < 3; ++unSide) {
            const OvrVector3f_t& from = playArea[unSide];
            const OvrVector3f_t& to = playArea[unSide + 1];
            const uint32_t unSteps = k_rgunSteps[unSide];
            // Stops one step short of the far corner, which the next side adds as its first point,
            // so no corner is doubled. The sides give 15 + 10 + 14 = 39 points and the last corner
            // below makes 40.
            for (uint32_t unStep = 0; unStep < unSteps; ++unStep) {
                const float flAt = float(unStep) / float(unSteps);
                outer.push_back(
                    {from.x + (to.x - from.x) * flAt, 0, from.z + (to.z - from.z) * flAt});
            }
        }
        outer.push_back(playArea[3]);
        EXPECT_EQ(outer.size(), k_unOuterPoints);
    }

    void Apply(HaldenControl_t& control) const {
        control.outerBoundary.nResult = OvrSuccess;
        control.outerBoundary.unPointCount = uint32_t(outer.size());
        // std::copy does not check for room, so the control's array must hold at least the 40
        // points.
        std::copy(outer.begin(), outer.end(), control.outerBoundary.points.begin());
        control.outerBoundary.dimensions = outerDimensions;
        control.playArea.nResult = OvrSuccess;
        control.playArea.unPointCount = uint32_t(playArea.size());
        std::copy(playArea.begin(), playArea.end(), control.playArea.points.begin());
        control.playArea.dimensions = playAreaDimensions;
    }

    /// The universe that these boundaries make, from their bytes as little-endian floats.
    uint64_t UniverseId() const {
        // The order is part of the id: both dimensions, then the outer points, then the play area.
        // That is 46 vectors of 12 bytes, 552 in all.
        std::vector<uint8_t> bytes;
        const auto add = [&](const OvrVector3f_t& vector) {
            for (const float flValue : {vector.x, vector.y, vector.z}) {
                const uint32_t unBits = std::bit_cast<uint32_t>(flValue);
                // Shifting puts the lowest byte first whatever the byte order of the host.
                for (int nByte = 0; nByte < 4; ++nByte)
                    bytes.push_back(uint8_t(unBits >> (8 * nByte)));
            }
        };
        add(outerDimensions);
        add(playAreaDimensions);
        std::for_each(outer.begin(), outer.end(), add);
        std::for_each(playArea.begin(), playArea.end(), add);
        // The constant's low 32 bits are zero, so the checksum fills them without a carry into the
        // upper half.
        return 0x80C0C0C100000000 + ComputeCRC32(0, bytes.data(), bytes.size());
    }
};

} // namespace support
