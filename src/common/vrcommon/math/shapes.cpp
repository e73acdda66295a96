/*
 * Answers two separate geometric questions: how large a centred square fits in a polygon, and
 * where a ray meets a sphere. Both return an empty optional when there is no answer.
 */
#include "vrcommon/math/shapes.h"

#include "vrcommon/math/vector.h"

#include <algorithm>

using namespace vr;

std::optional<float> LargestCenteredSquareHalfSize(std::span<const HmdVector2_t> polygon,
                                                   const HmdVector2_t& center) {
    if (polygon.size() < 2)
        return std::nullopt;

    // A growing square first meets a vertex with one of its sides, or an edge with a corner.
    float flHalfSize = INFINITY;
    // Starting from the last vertex includes the edge that closes the polygon.
    HmdVector2_t from = polygon.back() - center;
    for (const HmdVector2_t& vertex : polygon) {
        const HmdVector2_t to = vertex - center;
        flHalfSize = std::min(flHalfSize, std::max(std::abs(to.v[0]), std::abs(to.v[1])));
        for (const float flSlope : {1.0f, -1.0f}) {
            // Opposite signs mean that the edge crosses this diagonal. From (2, 0) to (0, 2) the
            // values for slope 1 are -2 and 2, so the crossing is halfway at (1, 1) and limits the
            // half size to 1, where the vertices alone would allow 2. An end exactly on the
            // diagonal gives 0 and is covered by the vertex test.
            const float flFromSide = from.v[1] - flSlope * from.v[0];
            const float flToSide = to.v[1] - flSlope * to.v[0];
            if (flFromSide * flToSide < 0) {
                const auto crossing = Vector_Lerp(from, to, flFromSide / (flFromSide - flToSide));
                flHalfSize = std::min(flHalfSize, std::abs(crossing.v[0]));
            }
        }
        from = to;
    }
    return flHalfSize;
}

std::optional<HmdVector3_t> IntersectRaySphere(const HmdVector3_t& origin,
                                               const HmdVector3_t& direction,
                                               const HmdVector3_t& center, float flRadius) {
    const HmdVector3_t toCenter = center - origin;
    const float flAlong = Vector_Dot(toCenter, direction);
    const float flOutside = Vector_LengthSquared(toCenter) - flRadius * flRadius;
    const float flDiscriminant = flAlong * flAlong - flOutside;
    // The line misses the sphere, or the origin is outside and the sphere lies behind it.
    if (flDiscriminant < 0 || (flOutside > 0 && flAlong < 0))
        return std::nullopt;
    const float flHalfChord = std::sqrt(flDiscriminant);
    // From outside, the entry point: at distance 5 from the centre with radius 1, a ray aimed at
    // it hits at 5 - 1 = 4. From inside, the entry lies behind, so the exit is taken.
    return origin + direction * (flOutside >= 0 ? std::max(flAlong - flHalfChord, 0.0f)
                                                : flAlong + flHalfChord);
}
