/// Projections and other full 4x4 matrices: row-major, acting on column vectors.
#pragma once

#include "vrcommon/math/vector.h"

#include <optional>

inline constexpr vr::HmdMatrix44_t k_identityMatrix44{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

vr::HmdMatrix44_t Matrix44_FromMatrix34(const vr::HmdMatrix34_t& matrix);

/// Drops the last row.
vr::HmdMatrix34_t Matrix34_FromMatrix44(const vr::HmdMatrix44_t& matrix);

/// The view matrix of a pose.
vr::HmdMatrix44_t Matrix34_InvertRigidTo44(const vr::HmdMatrix34_t& matrix);

/// The transform b, then a.
vr::HmdMatrix44_t Matrix44_Multiply(const vr::HmdMatrix44_t& a, const vr::HmdMatrix44_t& b);

vr::HmdVector4_t Matrix44_Transform(const vr::HmdMatrix44_t& matrix,
                                    const vr::HmdVector4_t& vector);

/// Transforms a point and divides by the resulting w.
vr::HmdVector3_t Matrix44_ProjectPoint(const vr::HmdMatrix44_t& matrix,
                                       const vr::HmdVector3_t& point);

/// Also converts to and from column-major storage.
vr::HmdMatrix44_t Matrix44_Transpose(const vr::HmdMatrix44_t& matrix);

/// Nothing for a singular matrix.
std::optional<vr::HmdMatrix44_t> Matrix44_Invert(const vr::HmdMatrix44_t& matrix);

/// A perspective projection that looks down -z, with depth 0 at the near plane and 1 at the far
/// one. The edges are tangents, as a display reports them: flTop is the edge that maps to y = -1.
vr::HmdMatrix44_t BuildProjectionMatrix(float flLeft, float flRight, float flTop, float flBottom,
                                        float flNear, float flFar);

namespace vr {

inline HmdMatrix44_t operator*(const HmdMatrix44_t& a, const HmdMatrix44_t& b) {
    return Matrix44_Multiply(a, b);
}

inline HmdMatrix44_t operator*(const HmdMatrix44_t& a, const HmdMatrix34_t& b) {
    return Matrix44_Multiply(a, Matrix44_FromMatrix34(b));
}

} // namespace vr
