/*
 * Builds the wall and floor quads of a play area, moves them between spaces, and recognises the
 * default walls by building them anew and comparing.
 */
#include "vrcommon/chaperone/chaperonebounds.h"

#include "vrcommon/math/matrix34.h"

#include <algorithm>

ChaperoneBounds_t Chaperone_BuildWallQuads(std::span<const vr::HmdVector2_t> polygon,
                                           float flHeight) {
    ChaperoneBounds_t walls;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto [x0, z0] = polygon[i].v;
        // The modulo closes the polygon: with four points, the last wall joins point 3 to point 0.
        // An empty polygon never gets here and yields no walls.
        const auto [x1, z1] = polygon[(i + 1) % polygon.size()].v;
        walls.push_back(
            {{{{x0, 0, z0}}, {{x0, flHeight, z0}}, {{x1, flHeight, z1}}, {{x1, 0, z1}}}});
    }
    return walls;
}

vr::HmdQuad_t Chaperone_BuildPlayAreaQuad(const vr::HmdVector2_t& size) {
    // Half sizes, because the origin is the centre: 2 by 3 metres spans x from -1 to 1 and z from
    // -1.5 to 1.5.
    const auto [x, z] = (size / 2).v;
    return {{{{x, 0, -z}}, {{-x, 0, -z}}, {{-x, 0, z}}, {{x, 0, z}}}};
}

vr::HmdQuad_t Chaperone_TransformQuad(const vr::HmdMatrix34_t& transform, vr::HmdQuad_t quad) {
    for (vr::HmdVector3_t& corner : quad.vCorners)
        corner = Matrix34_TransformPoint(transform, corner);
    return quad;
}

ChaperoneBounds_t Chaperone_TransformBounds(const vr::HmdMatrix34_t& transform,
                                            ChaperoneBounds_t bounds) {
    for (vr::HmdQuad_t& wall : bounds)
        wall = Chaperone_TransformQuad(transform, wall);
    return bounds;
}

bool Chaperone_IsDefaultBounds(const ChaperoneBounds_t& bounds) {
    // Walls must match in order, corner order and exact value, height included. The same square
    // begun at another corner is not the default.
    return std::ranges::equal(bounds, Chaperone_BuildWallQuads(k_defaultPerimeter),
                              [](const vr::HmdQuad_t& a, const vr::HmdQuad_t& b) {
                                  return std::ranges::equal(a.vCorners, b.vCorners);
                              });
}
