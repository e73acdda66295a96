#pragma once

#include "tandril/geometry.h"

#include <span>
#include <vector>

/// The closed outline of a list of triangles, whose corners are one point where they agree to four
/// decimals. Empty, with a warning, unless the outline is a single loop.
std::vector<vr::HmdVector2_t>
DeriveLineLoopFromInverseMesh(std::span<const vr::HmdVector2_t> triangles);
