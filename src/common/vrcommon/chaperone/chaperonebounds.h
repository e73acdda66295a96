/// The walls around a play area. Floor points are (x, z), in metres.
#pragma once

#include "tandril/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

using ChaperoneBounds_t = std::vector<vr::HmdQuad_t>;

inline constexpr float k_flChaperoneWallHeight = 2.43f;

/// Fewer walls enclose nothing.
inline constexpr uint32_t k_unMinChaperoneWalls = 3;

/// The square metre that stands in for a play area that nobody has set up.
inline constexpr vr::HmdVector2_t k_defaultPlayAreaSize{{1, 1}};
inline constexpr vr::HmdVector2_t k_defaultPerimeter[] = {
    {{-0.5f, -0.5f}}, {{-0.5f, 0.5f}}, {{0.5f, 0.5f}}, {{0.5f, -0.5f}}};

/// One wall for each edge of the closed polygon, from the floor to the height.
ChaperoneBounds_t Chaperone_BuildWallQuads(std::span<const vr::HmdVector2_t> polygon,
                                           float flHeight = k_flChaperoneWallHeight);

/// The floor rectangle of that size, centred on the origin.
vr::HmdQuad_t Chaperone_BuildPlayAreaQuad(const vr::HmdVector2_t& size);

vr::HmdQuad_t Chaperone_TransformQuad(const vr::HmdMatrix34_t& transform, vr::HmdQuad_t quad);
ChaperoneBounds_t Chaperone_TransformBounds(const vr::HmdMatrix34_t& transform,
                                            ChaperoneBounds_t bounds);

bool Chaperone_IsDefaultBounds(const ChaperoneBounds_t& bounds);
