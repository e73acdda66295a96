/// Affine transforms: three rows of a row-major 4x4 matrix whose last row is 0 0 0 1. They act on
/// column vectors, so `aFromB * bFromC` is `aFromC`. +x is right, +y up and -z forward.
#pragma once

#include "vrcommon/math/vector.h"

inline constexpr vr::HmdMatrix34_t k_identityMatrix34{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

/// Columns 0 to 2 are the transform's axes.
constexpr vr::HmdVector3_t Matrix34_GetColumn(const vr::HmdMatrix34_t& matrix, int nColumn) {
    return {{matrix.m[0][nColumn], matrix.m[1][nColumn], matrix.m[2][nColumn]}};
}

constexpr void Matrix34_SetColumn(vr::HmdMatrix34_t& matrix, int nColumn,
                                  const vr::HmdVector3_t& column) {
    for (int nRow = 0; nRow < 3; ++nRow)
        matrix.m[nRow][nColumn] = column.v[nRow];
}

constexpr vr::HmdVector3_t Matrix34_GetTranslation(const vr::HmdMatrix34_t& matrix) {
    return Matrix34_GetColumn(matrix, 3);
}

constexpr void Matrix34_SetTranslation(vr::HmdMatrix34_t& matrix,
                                       const vr::HmdVector3_t& translation) {
    Matrix34_SetColumn(matrix, 3, translation);
}

constexpr vr::HmdMatrix34_t Matrix34_FromColumns(const vr::HmdVector3_t& xAxis,
                                                 const vr::HmdVector3_t& yAxis,
                                                 const vr::HmdVector3_t& zAxis,
                                                 const vr::HmdVector3_t& translation) {
    return {{{xAxis.v[0], yAxis.v[0], zAxis.v[0], translation.v[0]},
             {xAxis.v[1], yAxis.v[1], zAxis.v[1], translation.v[1]},
             {xAxis.v[2], yAxis.v[2], zAxis.v[2], translation.v[2]}}};
}

constexpr vr::HmdMatrix34_t Matrix34_FromTranslation(const vr::HmdVector3_t& translation) {
    vr::HmdMatrix34_t matrix = k_identityMatrix34;
    Matrix34_SetTranslation(matrix, translation);
    return matrix;
}

constexpr vr::HmdMatrix34_t Matrix34_FromScale(const vr::HmdVector3_t& scale) {
    return {{{scale.v[0], 0, 0, 0}, {0, scale.v[1], 0, 0}, {0, 0, scale.v[2], 0}}};
}

/// Rotates and scales, without the translation.
constexpr vr::HmdVector3_t Matrix34_TransformDirection(const vr::HmdMatrix34_t& matrix,
                                                       const vr::HmdVector3_t& direction) {
    return Matrix34_GetColumn(matrix, 0) * direction.v[0] +
           Matrix34_GetColumn(matrix, 1) * direction.v[1] +
           Matrix34_GetColumn(matrix, 2) * direction.v[2];
}

constexpr vr::HmdVector3_t Matrix34_TransformPoint(const vr::HmdMatrix34_t& matrix,
                                                   const vr::HmdVector3_t& point) {
    return Matrix34_TransformDirection(matrix, point) + Matrix34_GetTranslation(matrix);
}

/// The transform b, then a. Inlined, since every predicted pose makes one.
constexpr vr::HmdMatrix34_t Matrix34_Multiply(const vr::HmdMatrix34_t& a,
                                              const vr::HmdMatrix34_t& b) {
    vr::HmdMatrix34_t product{};
    for (int nRow = 0; nRow < 3; ++nRow) {
        const float* row = a.m[nRow];
        for (int nColumn = 0; nColumn < 4; ++nColumn) {
            product.m[nRow][nColumn] =
                row[0] * b.m[0][nColumn] + row[1] * b.m[1][nColumn] + row[2] * b.m[2][nColumn];
        }
        product.m[nRow][3] += row[3];
    }
    return product;
}

namespace vr {
constexpr HmdMatrix34_t operator*(const HmdMatrix34_t& a, const HmdMatrix34_t& b) {
    return Matrix34_Multiply(a, b);
}
} // namespace vr

/// The inverse of a rotation and a translation.
vr::HmdMatrix34_t Matrix34_InvertRigid(const vr::HmdMatrix34_t& matrix);

/// The inverse of a per-axis scale, a rotation and a translation. An axis of no length stays so.
vr::HmdMatrix34_t Matrix34_InvertWithScale(const vr::HmdMatrix34_t& matrix);

/// The lengths of the three axes.
vr::HmdVector3_t Matrix34_GetScale(const vr::HmdMatrix34_t& matrix);

/// The same transform with axes of unit length.
vr::HmdMatrix34_t Matrix34_RemoveScale(const vr::HmdMatrix34_t& matrix);

/// Blends translation and scale along a line, and the rotation along the shorter arc.
vr::HmdMatrix34_t Matrix34_Interpolate(const vr::HmdMatrix34_t& from, const vr::HmdMatrix34_t& to,
                                       float flFraction);

bool Matrix34_IsFinite(const vr::HmdMatrix34_t& matrix);

/// Whether the matrix is finite and turns without scaling or mirroring: its first three columns
/// are of unit length and at right angles to each other, within the tolerance, and right-handed.
bool Matrix34_IsRigid(const vr::HmdMatrix34_t& matrix, float flTolerance = 1e-3f);

/// Whether no two elements differ by more than the tolerance.
bool Matrix34_IsNear(const vr::HmdMatrix34_t& a, const vr::HmdMatrix34_t& b, float flTolerance);

/// The rotation about the vertical axis; a positive angle turns to the left.
vr::HmdMatrix34_t Matrix34_FromYaw(float flRadians);

/// The heading of a transform, in -pi..pi; 0 when it looks straight up or down.
float Matrix34_GetYaw(const vr::HmdMatrix34_t& matrix);

/// The axis need not have unit length.
vr::HmdMatrix34_t AxisAngleToMatrix34(const vr::HmdVector3_t& axis, float flRadians);

/// Rotates about x, then y, then z (radians), and then translates.
vr::HmdMatrix34_t EulerToMatrix34(const vr::HmdVector3_t& angles,
                                  const vr::HmdVector3_t& translation = {});

/// The angles of EulerToMatrix34. Where x and z turn about the same axis, z is 0.
vr::HmdVector3d_t MatrixToEuler(const vr::HmdMatrix34_t& matrix);
