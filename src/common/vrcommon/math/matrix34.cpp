/*
 * Inverts, takes apart, blends, checks and converts affine transforms. Scale sits in the lengths
 * of the first three columns, so code that needs a pure rotation has to divide it out first:
 * Matrix34_InvertWithScale corrects the result of the rigid inverse, and Matrix34_Interpolate
 * handles rotation, translation and scale separately. Rotations from angles are built as
 * quaternions and then turned into matrices.
 */
#include "vrcommon/math/matrix34.h"

#include "vrcommon/math/quaternion.h"

#include <limits>
#include <numbers>

// Transposes the rotation, which inverts it only if the axes have unit length and are at right
// angles.
vr::HmdMatrix34_t Matrix34_InvertRigid(const vr::HmdMatrix34_t& matrix) {
    vr::HmdMatrix34_t inverse;
    for (int nRow = 0; nRow < 3; ++nRow) {
        const vr::HmdVector3_t axis = Matrix34_GetColumn(matrix, nRow);
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            inverse.m[nRow][nColumn] = axis.v[nColumn];
        // The translation has to be turned back as well as negated, hence the dot product with
        // each axis.
        inverse.m[nRow][3] = -Vector_Dot(axis, Matrix34_GetTranslation(matrix));
    }
    return inverse;
}

vr::HmdMatrix34_t Matrix34_InvertWithScale(const vr::HmdMatrix34_t& matrix) {
    // Transposing leaves each row with its axis' length, where the reciprocal belongs.
    vr::HmdMatrix34_t inverse = Matrix34_InvertRigid(matrix);
    for (int nRow = 0; nRow < 3; ++nRow) {
        // An axis of length 2 leaves a row of length 2 where 1/2 is needed, so the row is divided
        // by 4. That includes its last element, which was also computed with the unscaled axis.
        const float flScaleSquared = Vector_LengthSquared(Matrix34_GetColumn(matrix, nRow));
        for (float& flElement : inverse.m[nRow])
            flElement = flScaleSquared > 0 ? flElement / flScaleSquared : 0;
    }
    return inverse;
}

vr::HmdVector3_t Matrix34_GetScale(const vr::HmdMatrix34_t& matrix) {
    vr::HmdVector3_t scale;
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        scale.v[nAxis] = Vector_Length(Matrix34_GetColumn(matrix, nAxis));
    return scale;
}

vr::HmdMatrix34_t Matrix34_RemoveScale(const vr::HmdMatrix34_t& matrix) {
    vr::HmdMatrix34_t rigid = matrix;
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        Matrix34_SetColumn(rigid, nAxis, Vector_Normalize(Matrix34_GetColumn(matrix, nAxis)));
    return rigid;
}

vr::HmdMatrix34_t Matrix34_Interpolate(const vr::HmdMatrix34_t& from, const vr::HmdMatrix34_t& to,
                                       float flFraction) {
    // The scale is removed first, because a quaternion can only stand for a rotation.
    const vr::HmdQuaternion_t rotation =
        Quaternion_Slerp(Quaternion_FromMatrix34(Matrix34_RemoveScale(from)),
                         Quaternion_FromMatrix34(Matrix34_RemoveScale(to)), flFraction);
    const vr::HmdVector3_t translation =
        Vector_Lerp(Matrix34_GetTranslation(from), Matrix34_GetTranslation(to), flFraction);
    const vr::HmdVector3_t scale =
        Vector_Lerp(Matrix34_GetScale(from), Matrix34_GetScale(to), flFraction);
    // The scale is on the right and so applies first, along the transform's own axes.
    return Quaternion_ToMatrix34(Quaternion_Normalize(rotation), translation) *
           Matrix34_FromScale(scale);
}

bool Matrix34_IsFinite(const vr::HmdMatrix34_t& matrix) {
    return AreAllFinite(matrix.m[0]) & AreAllFinite(matrix.m[1]) & AreAllFinite(matrix.m[2]);
}

bool Matrix34_IsRigid(const vr::HmdMatrix34_t& matrix, float flTolerance) {
    // Every pose handed out is checked. One pass over the rows adds up the dot products of each
    // axis with itself and with the next, and the looks are joined without a branch.
    float lengthsSquared[3] = {};
    float nextProducts[3] = {};
    for (const auto& row : matrix.m) {
#pragma GCC unroll 3
        for (int nAxis = 0; nAxis < 3; ++nAxis) {
            // Each sum runs down a column, so it is complete only after the third row. The
            // products pair x with y, y with z, and z with x.
            lengthsSquared[nAxis] += row[nAxis] * row[nAxis];
            nextProducts[nAxis] += row[nAxis] * row[(nAxis + 1) % 3];
        }
    }
    bool bRigid = Matrix34_IsFinite(matrix);
#pragma GCC unroll 3
    for (int nAxis = 0; nAxis < 3; ++nAxis) {
        // The tolerance applies to the squared length, so 0.001 allows the length itself to be off
        // by about 0.0005.
        bRigid &= std::abs(lengthsSquared[nAxis] - 1) <= flTolerance;
        bRigid &= std::abs(nextProducts[nAxis]) <= flTolerance;
    }
    const vr::HmdVector3_t xAxis = Matrix34_GetColumn(matrix, 0);
    const vr::HmdVector3_t yAxis = Matrix34_GetColumn(matrix, 1);
    // The triple product is near 1 for a right-handed set of axes and near -1 for a mirrored one,
    // which the tests above let through.
    return bRigid & (Vector_Dot(Vector_Cross(xAxis, yAxis), Matrix34_GetColumn(matrix, 2)) > 0);
}

bool Matrix34_IsNear(const vr::HmdMatrix34_t& a, const vr::HmdMatrix34_t& b, float flTolerance) {
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 4; ++nColumn) {
            // Negated so that NaN counts as not near; two equal infinities do too, as their
            // difference is NaN.
            if (!(std::abs(a.m[nRow][nColumn] - b.m[nRow][nColumn]) <= flTolerance))
                return false;
        }
    }
    return true;
}

vr::HmdMatrix34_t Matrix34_FromYaw(float flRadians) {
    const float flCosine = std::cos(flRadians);
    const float flSine = std::sin(flRadians);
    // At π/2 the z axis becomes +x, so forward, -z, turns to -x, the left.
    return {{{flCosine, 0, flSine, 0}, {0, 1, 0, 0}, {-flSine, 0, flCosine, 0}}};
}

float Matrix34_GetYaw(const vr::HmdMatrix34_t& matrix) {
    const float x = matrix.m[0][2];
    const float z = matrix.m[2][2];
    // Given two zeros, atan2 can return π or -π depending on their signs, so that case is answered
    // here.
    return x == 0 && z == 0 ? 0 : std::atan2(x, z);
}

vr::HmdMatrix34_t AxisAngleToMatrix34(const vr::HmdVector3_t& axis, float flRadians) {
    return Quaternion_ToMatrix34(Quaternion_FromAxisAngle(Vector_ToDouble(axis), flRadians));
}

vr::HmdMatrix34_t EulerToMatrix34(const vr::HmdVector3_t& angles,
                                  const vr::HmdVector3_t& translation) {
    // The rightmost factor acts first, which gives the order x, y, z.
    return Quaternion_ToMatrix34(Quaternion_FromAxisAngle({{0, 0, 1}}, angles.v[2]) *
                                     Quaternion_FromAxisAngle({{0, 1, 0}}, angles.v[1]) *
                                     Quaternion_FromAxisAngle({{1, 0, 0}}, angles.v[0]),
                                 translation);
}

vr::HmdVector3d_t MatrixToEuler(const vr::HmdMatrix34_t& matrix) {
    const auto& m = matrix.m;
    // In a product of z, y and x rotations this element is -sin(y). The elements used below for x
    // and z all carry a factor cos(y), which cancels in atan2.
    const double flSineY = -m[2][0];
    // Near ±90 degrees cos(y) vanishes and those elements say nothing more. The limit also keeps
    // the argument of asin within its range.
    if (std::abs(flSineY) < 1 - std::numeric_limits<float>::epsilon())
        return {{std::atan2(m[2][1], m[2][2]), std::asin(flSineY), std::atan2(m[1][0], m[0][0])}};

    const double flSign = std::copysign(1.0, flSineY);
    // Only a combination of x and z can be recovered, and x gets all of it. With x = 30 and z = 10
    // degrees, it returns 20 at y = 90 and 40 at y = -90.
    return {{std::atan2(flSign * m[0][1], flSign * m[0][2]), flSign * std::numbers::pi / 2, 0}};
}
