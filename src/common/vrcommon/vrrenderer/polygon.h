#pragma once

#include "tandril/geometry.h"

#include <span>

namespace vr {
struct HiddenAreaMesh_t;
}

// Tests of points in a plane. A polygon is closed: its last point joins its first.

/// The distance to the nearest edge; the root of the largest float when there is no edge.
float PointToPolygonDistance(const vr::HmdVector2_t& vPoint,
                             std::span<const vr::HmdVector2_t> polygon);

/// By the even-odd rule.
bool PointInPolygon(const vr::HmdVector2_t& vPoint, std::span<const vr::HmdVector2_t> polygon);

/// Whether a texture coordinate is on or beyond the texture's border, or in a triangle of the mesh.
bool IsPointHiddenByMesh(const vr::HmdVector2_t& vUv, const vr::HiddenAreaMesh_t& mesh);

/// Twice the signed area of the triangle: positive when vPoint is on the side of the edge that a
/// quarter turn from +x to +y points to.
constexpr float EdgeSide(const vr::HmdVector2_t& vFrom, const vr::HmdVector2_t& vTo,
                         const vr::HmdVector2_t& vPoint) {
    return (vTo.v[0] - vFrom.v[0]) * (vPoint.v[1] - vFrom.v[1]) -
           (vTo.v[1] - vFrom.v[1]) * (vPoint.v[0] - vFrom.v[0]);
}

/// The points of a hidden-area mesh have y up; texture coordinates have v down.
constexpr vr::HmdVector2_t MeshPointToUv(const vr::HmdVector2_t& vPoint) {
    return {{vPoint.v[0], 1.0f - vPoint.v[1]}};
}
