/// Rotations as quaternions. Everything is computed in double; convert the float record at the
/// edge.
#pragma once

#include "vrcommon/math/vector.h"

inline constexpr vr::HmdQuaternion_t k_identityQuaternion{.w = 1, .x = 0, .y = 0, .z = 0};

/// The Hamilton product: the rotation b, then a.
constexpr vr::HmdQuaternion_t Quaternion_Multiply(const vr::HmdQuaternion_t& a,
                                                  const vr::HmdQuaternion_t& b) {
    return {.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            .x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            .y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            .z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

namespace vr {
constexpr HmdQuaternion_t operator*(const HmdQuaternion_t& a, const HmdQuaternion_t& b) {
    return Quaternion_Multiply(a, b);
}
} // namespace vr

/// The inverse, for a quaternion of unit length.
constexpr vr::HmdQuaternion_t Quaternion_Conjugate(const vr::HmdQuaternion_t& q) {
    return {.w = q.w, .x = -q.x, .y = -q.y, .z = -q.z};
}

constexpr double Quaternion_Dot(const vr::HmdQuaternion_t& a, const vr::HmdQuaternion_t& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr vr::HmdQuaternionf_t Quaternion_ToFloat(const vr::HmdQuaternion_t& q) {
    return {.w = static_cast<float>(q.w),
            .x = static_cast<float>(q.x),
            .y = static_cast<float>(q.y),
            .z = static_cast<float>(q.z)};
}

constexpr vr::HmdQuaternion_t Quaternion_ToDouble(const vr::HmdQuaternionf_t& q) {
    return {.w = q.w, .x = q.x, .y = q.y, .z = q.z};
}

/// Inlined, so that the vector stays in registers: every pose query makes several of these.
[[gnu::always_inline]] constexpr vr::HmdVector3d_t
QuaternionRotateVector(const vr::HmdQuaternion_t& q, const vr::HmdVector3d_t& vector) {
    const vr::HmdVector3d_t axis{{q.x, q.y, q.z}};
    const vr::HmdVector3d_t twiceCross = 2.0 * Vector_Cross(axis, vector);
    return vector + q.w * twiceCross + Vector_Cross(axis, twiceCross);
}

[[gnu::always_inline]] constexpr vr::HmdVector3_t
QuaternionRotateVector(const vr::HmdQuaternion_t& q, const vr::HmdVector3_t& vector) {
    return Vector_ToFloat(QuaternionRotateVector(q, Vector_ToDouble(vector)));
}

double Quaternion_Length(const vr::HmdQuaternion_t& q);
bool Quaternion_IsFinite(const vr::HmdQuaternion_t& q);

/// The zero quaternion stays zero.
vr::HmdQuaternion_t Quaternion_Normalize(const vr::HmdQuaternion_t& q);

/// The axis need not have unit length; a zero axis gives the identity.
vr::HmdQuaternion_t Quaternion_FromAxisAngle(const vr::HmdVector3d_t& axis, double flRadians);

/// The rotation about a vector by as many radians as it is long, such as angular velocity x time.
/// Quaternion_FromAxisAngle(rotationVector, its length), with the length taken once: every
/// predicted pose makes one.
inline vr::HmdQuaternion_t Quaternion_Exp(const vr::HmdVector3d_t& rotationVector) {
    const double flAngle = Vector_Length(rotationVector);
    if (flAngle == 0)
        return k_identityQuaternion;
    const vr::HmdVector3d_t scaled = rotationVector * (std::sin(flAngle / 2) / flAngle);
    return {.w = std::cos(flAngle / 2), .x = scaled.v[0], .y = scaled.v[1], .z = scaled.v[2]};
}

/// The inverse of Quaternion_Exp. The angle lies in 0..2 pi: -q gives the long way round.
vr::HmdVector3d_t Quaternion_Log(const vr::HmdQuaternion_t& q);

/// The smallest angle, in radians, that turns one unit quaternion into the other.
double Quaternion_AngleBetween(const vr::HmdQuaternion_t& a, const vr::HmdQuaternion_t& b);

/// Spherical interpolation the short way round. The result is not renormalised.
vr::HmdQuaternion_t Quaternion_Slerp(const vr::HmdQuaternion_t& from, const vr::HmdQuaternion_t& to,
                                     double flFraction);

/// The rotation of a transform without scale.
vr::HmdQuaternion_t Quaternion_FromMatrix34(const vr::HmdMatrix34_t& matrix);

/// A unit quaternion's rotation as a matrix in double, which turns a vector in 15 operations where
/// the quaternion takes 30: for a rotation that turns several vectors.
struct RotationMatrix_t {
    constexpr explicit RotationMatrix_t(const vr::HmdQuaternion_t& q)
        : rows{{{1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.w * q.z),
                 2 * (q.x * q.z + q.w * q.y)}},
               {{2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z),
                 2 * (q.y * q.z - q.w * q.x)}},
               {{2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x),
                 1 - 2 * (q.x * q.x + q.y * q.y)}}} {}

    [[gnu::always_inline]] constexpr vr::HmdVector3d_t Rotate(const vr::HmdVector3d_t& v) const {
        return {{Vector_Dot(rows[0], v), Vector_Dot(rows[1], v), Vector_Dot(rows[2], v)}};
    }

    vr::HmdVector3d_t rows[3];
};

/// The transform that rotates by a unit quaternion and then translates. Inlined, since every
/// predicted pose makes one.
constexpr vr::HmdMatrix34_t Quaternion_ToMatrix34(const vr::HmdQuaternion_t& q,
                                                  const vr::HmdVector3_t& translation = {}) {
    const RotationMatrix_t rotation(q);
    vr::HmdMatrix34_t matrix{};
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            matrix.m[nRow][nColumn] = static_cast<float>(rotation.rows[nRow].v[nColumn]);
        matrix.m[nRow][3] = translation.v[nRow];
    }
    return matrix;
}
