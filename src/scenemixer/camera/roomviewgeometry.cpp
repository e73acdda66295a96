/*
 * Builds the meshes for the room view and checks the sizes of a depth mesh block. The functions
 * share no state. MakeRoomViewDome lays its vertices out ring by ring, and its index loops rely on
 * that order; MakeDepthMeshIndices does the same for a grid stored in rows.
 */
#include "scenemixer/camera/roomviewgeometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint16_t k_unRings = 9;
constexpr uint16_t k_unRingVertices = 17; ///< The last repeats the first.
constexpr uint16_t k_unSegments = k_unRingVertices - 1;
// The rings take indices 0 to 152, the top is 153 and the floor's centre 154. The vertices must be
// appended in this order.
constexpr uint16_t k_unTop = k_unRings * k_unRingVertices;
constexpr uint16_t k_unFloorCentre = k_unTop + 1;

float Radians(float flDegrees) {
    return flDegrees * std::numbers::pi_v<float> / 180;
}

} // namespace

RoomViewDome_t MakeRoomViewDome() {
    constexpr float r = RoomViewDome_t::k_flRadius;
    RoomViewDome_t dome;
    for (uint16_t i = 1; i <= k_unRings; ++i) {
        const float flPolar = Radians(10.0f * i);
        for (uint16_t j = 0; j < k_unRingVertices; ++j) {
            // The modulo gives the 17th vertex exactly the first one's angle, so rounding leaves
            // no gap at the seam.
            const float flAzimuth = Radians(22.5f * (j % k_unSegments));
            const bool bOdd = (i + j) % 2 != 0;
            // The cosine of 90 degrees is not exactly 0 in floats, so the last ring is put on the
            // floor explicitly.
            const float flY = i == k_unRings ? 0.0f : r * std::cos(flPolar);
            dome.vertices.push_back({{{r * std::sin(flPolar) * std::cos(flAzimuth), flY,
                                       -r * std::sin(flPolar) * std::sin(flAzimuth)}},
                                     {{bOdd ? 1.0f : 0.0f, bOdd ? 0.0f : 1.0f}}});
        }
    }
    dome.vertices.push_back({{{0, r, 0}}, {{1, 0}}});
    dome.vertices.push_back({{{0, 0, 0}}, {{0, 1}}});

    for (uint16_t unRing = 0; unRing + 1 < k_unRings; ++unRing) {
        for (uint16_t k = 0; k < k_unSegments; ++k) {
            // The vertex below a is a + 17. For ring 1 and k = 2, a is 19 and the triangles are
            // 19, 37, 20 and 19, 36, 37.
            const uint16_t a = unRing * k_unRingVertices + k;
            dome.indices.insert(dome.indices.end(), {a, uint16_t(a + 18), uint16_t(a + 1), a,
                                                     uint16_t(a + 17), uint16_t(a + 18)});
        }
    }
    constexpr uint16_t k_unLastRing = (k_unRings - 1) * k_unRingVertices;
    for (uint16_t k = 0; k < k_unSegments; ++k) {
        dome.indices.insert(dome.indices.end(), {k_unTop, k, uint16_t(k + 1)});
        // The order is reversed against the top's fan, so that the floor too winds
        // counter-clockwise seen from outside.
        dome.indices.insert(dome.indices.end(), {k_unFloorCentre, uint16_t(k_unLastRing + k + 1),
                                                 uint16_t(k_unLastRing + k)});
    }
    return dome;
}

bool IsDepthMeshInBlock(uint64_t ulBlockBytes, int64_t nLeftFloats, int64_t nRightFloats,
                        uint32_t unVertices) {
    const int64_t nMeshFloats = int64_t{unVertices} * 3;
    const auto nBlockFloats = static_cast<int64_t>(ulBlockBytes / sizeof(float));
    // A negative count fails the first comparison.
    if (nLeftFloats < nMeshFloats || nLeftFloats > nBlockFloats)
        return false;
    // Subtracting cannot overflow, as a sum of the two counts could. With 100 vertices and 2400
    // bytes, left 300 leaves room for a right count of exactly 300.
    return nRightFloats == 0 ||
           (nRightFloats >= nMeshFloats && nRightFloats <= nBlockFloats - nLeftFloats);
}

std::vector<uint32_t> MakeDepthMeshIndices(uint32_t unWidth, uint32_t unHeight) {
    std::vector<uint32_t> indices;
    if (unWidth < 2 || unHeight < 2 || uint64_t{unWidth} * unHeight > UINT32_MAX)
        return indices;
    indices.reserve(size_t{unWidth - 1} * (unHeight - 1) * 6);
    for (uint32_t i = 0; i + 1 < unHeight; ++i) {
        for (uint32_t j = 0; j + 1 < unWidth; ++j) {
            // In a grid 3 wide, the first cell has a = 0 and b = 3, giving 0, 1, 4 and 0, 4, 3.
            const uint32_t a = i * unWidth + j, b = a + unWidth;
            indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
    }
    return indices;
}
