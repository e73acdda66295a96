#pragma once

#include "tandril/geometry.h"

#include <optional>
#include <span>

/// Half the side of the largest upright square about the centre that fits into the closed polygon.
/// Nothing for fewer than two points.
std::optional<float> LargestCenteredSquareHalfSize(std::span<const vr::HmdVector2_t> polygon,
                                                   const vr::HmdVector2_t& center);

/// The nearest point of the sphere that is not behind the origin. The direction has unit length.
std::optional<vr::HmdVector3_t> IntersectRaySphere(const vr::HmdVector3_t& origin,
                                                   const vr::HmdVector3_t& direction,
                                                   const vr::HmdVector3_t& center, float flRadius);
