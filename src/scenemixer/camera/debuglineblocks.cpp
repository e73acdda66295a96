/*
 * Turns raw queue blocks and the eye-tracking record into vertex lists that can be drawn as lines
 * or points. The two block builders follow one path: ReadBlock copies the bytes into a struct, the
 * counts in that copy are checked against the array sizes, and AppendPieces cuts each line into
 * short pieces. Input that fails a check gives an empty result, not an error. The ellipses are
 * computed directly from the record and need no block. No state is kept between calls.
 */
#include "scenemixer/camera/debuglineblocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

using namespace vr;

namespace {

/// Each line is drawn in pieces, so that the lens can bend it.
constexpr uint32_t k_unPiecesPerLine = 17;

HmdVector3_t Lerp(const HmdVector3_t& a, const HmdVector3_t& b, float t) {
    return {{a.v[0] + (b.v[0] - a.v[0]) * t, a.v[1] + (b.v[1] - a.v[1]) * t,
             a.v[2] + (b.v[2] - a.v[2]) * t}};
}

float DistanceSquared(const HmdVector3_t& a, const HmdVector3_t& b) {
    const float x = a.v[0] - b.v[0], y = a.v[1] - b.v[1], z = a.v[2] - b.v[2];
    return x * x + y * y + z * z;
}

/// Calls keep(from, to) for each piece of the line, and appends the kept ones.
template <typename Keep>
void AppendPieces(std::vector<DebugLineVertex_t>& vertices, const HmdVector3_t& vStart,
                  const HmdVector3_t& vEnd, float flValue, Keep&& keep) {
    // Piece j runs from j/17 to (j+1)/17 of the line, so one line gives up to 34 vertices. A
    // piece's end uses the same formula as the next one's start, so neighbours meet exactly.
    for (uint32_t j = 0; j < k_unPiecesPerLine; ++j) {
        const HmdVector3_t vFrom = Lerp(vStart, vEnd, static_cast<float>(j) / k_unPiecesPerLine);
        const HmdVector3_t vTo = Lerp(vStart, vEnd, static_cast<float>(j + 1) / k_unPiecesPerLine);
        // Only the start decides: a piece that starts in a kept place and ends outside it is still
        // added whole.
        if (!keep(vFrom))
            continue;
        vertices.push_back({vFrom, {{flValue, 0}}});
        vertices.push_back({vTo, {{flValue, 0}}});
    }
}

/// A copy, since the block's data need not be aligned for the struct.
template <typename Block>
bool ReadBlock(std::span<const uint8_t> data, Block& block) {
    // A longer block is accepted and its tail ignored.
    if (data.size() < sizeof(Block))
        return false;
    std::memcpy(&block, data.data(), sizeof(Block));
    return true;
}

} // namespace

std::vector<DebugLineVertex_t> BuildAngularDebugLines(std::span<const uint8_t> data) {
    std::vector<DebugLineVertex_t> vertices;
    auto pBlock = std::make_unique<AngularDebugBlock_t>();
    // The count is signed, so a negative one must be refused as well as one above 256. Both tests
    // use the copy, which the writing process can no longer change before the loop indexes the
    // arrays.
    if (!ReadBlock(data, *pBlock) || pBlock->nLineCount < 0 ||
        pBlock->nLineCount > static_cast<int32_t>(AngularDebugBlock_t::k_unMaxLines))
        return vertices;
    for (int32_t i = 0; i < pBlock->nLineCount; ++i) {
        AppendPieces(vertices, pBlock->starts[i], pBlock->ends[i], pBlock->values[i],
                     [](const HmdVector3_t&) { return true; });
    }
    return vertices;
}

std::vector<DebugLineVertex_t> BuildEyeTrackingEllipses(const EyeTrackingDebugRecord_t& record,
                                                        int32_t nMode, uint32_t unEye) {
    constexpr uint32_t k_unPieces = 33; // the last repeats the first
    constexpr float k_flGazeRadius = 0.025f;
    std::vector<DebugLineVertex_t> vertices;
    // The record holds two eyes, so an index above 1 would read past its arrays.
    if (record.ulValid == 0 || unEye > 1)
        return vertices;
    HmdVector3_t c = record.eyeCentres[unEye];
    HmdVector3_t r{{k_flGazeRadius, k_flGazeRadius, k_flGazeRadius}};
    // The line value tells the eyes and modes apart: 0.25 and 0.75 here, 0.5 and 1.0 in mode 2.
    float a = unEye * 0.5f + 0.25f;
    if (nMode == 2) {
        c = record.vGazePoint;
        a = (unEye + 1) * 0.5f;
    } else {
        // The radius is the square root of the variance: 0.0004 gives 0.02 m. A negative variance
        // counts as 0, since its root would be NaN.
        for (int i = 0; i < 3; ++i)
            r.v[i] = std::sqrt(std::max(record.eyeVariances[unEye].v[i], 0.0f));
    }
    // For each plane, the two axes that the circle spans.
    constexpr std::array<std::array<int, 2>, 3> k_planes{{{0, 1}, {0, 2}, {1, 2}}};
    vertices.reserve(k_planes.size() * k_unPieces * 2);
    for (const auto& plane : k_planes) {
        const int nFirst = plane[0];
        const int nSecond = plane[1];
        const auto at = [&](uint32_t j) {
            // 32 steps make a full turn; j = 8 is a quarter turn and lies on the second axis. The
            // coordinate outside the plane stays at the centre's.
            const float flAngle = j * std::numbers::pi_v<float> / 16;
            HmdVector3_t v = c;
            v.v[nFirst] += r.v[nFirst] * std::cos(flAngle);
            v.v[nSecond] += r.v[nSecond] * std::sin(flAngle);
            return DebugLineVertex_t{v, {{a, 0}}};
        };
        for (uint32_t j = 0; j < k_unPieces; ++j) {
            vertices.push_back(at(j));
            vertices.push_back(at(j + 1));
        }
    }
    return vertices;
}

RoomViewGeometry_t BuildRoomViewGeometry(std::span<const uint8_t> data,
                                         const HmdVector3_t& vViewer) {
    RoomViewGeometry_t geometry;
    auto pBlock = std::make_unique<RoomViewGeometryBlock_t>();
    // The ends are halved before the comparison, so 257 ends pass as 128 lines and the odd one is
    // ignored.
    if (!ReadBlock(data, *pBlock) || pBlock->nPointCount < 0 ||
        pBlock->nPointCount > RoomViewGeometryBlock_t::k_unMaxPoints || pBlock->nLineEndCount < 0 ||
        pBlock->nLineEndCount / 2 > static_cast<int32_t>(RoomViewGeometryBlock_t::k_unMaxLines))
        return geometry;

    const float flRadiusSquared = pBlock->flExclusionRadius * pBlock->flExclusionRadius;
    // Written as a negation so that a NaN radius also excludes nothing.
    const bool bExcludeNone = !(flRadiusSquared > 0);
    const auto outside = [&](const HmdVector3_t& vPoint) {
        return bExcludeNone || DistanceSquared(vPoint, vViewer) >= flRadiusSquared;
    };
    for (int64_t i = 0; i < pBlock->nPointCount; ++i) {
        const HmdVector3_t& vPoint = pBlock->points[i];
        // Without a radius the height test is skipped too, so points below the floor stay.
        if (bExcludeNone || (outside(vPoint) && vPoint.v[1] >= 0))
            geometry.points.push_back({vPoint, {{0, 0}}});
    }
    for (int32_t i = 0; i < pBlock->nLineEndCount / 2; ++i)
        AppendPieces(geometry.lines, pBlock->lines[i].vStart, pBlock->lines[i].vEnd, 0, outside);
    return geometry;
}
