/*
 * Converts, multiplies, transposes and inverts 4x4 matrices, and builds perspective projections.
 * Rigid 3x4 transforms are inverted in their own form and then widened to four rows.
 * Matrix44_ProjectPoint goes through Matrix44_Transform, and Matrix44_Invert takes both its
 * determinant and its entries from Cofactor. The functions share no state and return their results
 * by value.
 */
#include "vrcommon/math/matrix44.h"

#include "vrcommon/math/matrix34.h"

#include <cstring>

namespace {

/// The signed determinant of what is left without one row and one column.
double Cofactor(const vr::HmdMatrix44_t& matrix, int nRow, int nColumn) {
    // Indices at or past the removed one shift by one: without row 1, the rows read are 0, 2 and
    // 3.
    vr::HmdVector3d_t rows[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            rows[i].v[j] = matrix.m[i < nRow ? i : i + 1][j < nColumn ? j : j + 1];
    }
    // The triple product of three rows is their 3x3 determinant, taken in double to limit
    // cancellation between float entries.
    const double flMinor = Vector_Dot(rows[0], Vector_Cross(rows[1], rows[2]));
    return (nRow + nColumn) % 2 == 0 ? flMinor : -flMinor;
}

} // namespace

vr::HmdMatrix44_t Matrix44_FromMatrix34(const vr::HmdMatrix34_t& matrix) {
    vr::HmdMatrix44_t result = k_identityMatrix44;
    // Both types store rows of four floats, so the copy fills the first three rows and leaves the
    // identity's 0, 0, 0, 1 as the last.
    std::memcpy(result.m, matrix.m, sizeof(matrix.m));
    return result;
}

vr::HmdMatrix34_t Matrix34_FromMatrix44(const vr::HmdMatrix44_t& matrix) {
    vr::HmdMatrix34_t result;
    std::memcpy(result.m, matrix.m, sizeof(result.m));
    return result;
}

vr::HmdMatrix44_t Matrix34_InvertRigidTo44(const vr::HmdMatrix34_t& matrix) {
    return Matrix44_FromMatrix34(Matrix34_InvertRigid(matrix));
}

vr::HmdMatrix44_t Matrix44_Multiply(const vr::HmdMatrix44_t& a, const vr::HmdMatrix44_t& b) {
    // Must start at zero, since the loops below add into it.
    vr::HmdMatrix44_t product{};
    for (int nRow = 0; nRow < 4; ++nRow) {
        for (int k = 0; k < 4; ++k) {
            for (int nColumn = 0; nColumn < 4; ++nColumn)
                product.m[nRow][nColumn] += a.m[nRow][k] * b.m[k][nColumn];
        }
    }
    return product;
}

vr::HmdVector4_t Matrix44_Transform(const vr::HmdMatrix44_t& matrix,
                                    const vr::HmdVector4_t& vector) {
    vr::HmdVector4_t result{};
    for (int nRow = 0; nRow < 4; ++nRow) {
        for (int nColumn = 0; nColumn < 4; ++nColumn)
            result.v[nRow] += matrix.m[nRow][nColumn] * vector.v[nColumn];
    }
    return result;
}

vr::HmdVector3_t Matrix44_ProjectPoint(const vr::HmdMatrix44_t& matrix,
                                       const vr::HmdVector3_t& point) {
    const auto [x, y, z, w] =
        Matrix44_Transform(matrix, {{point.v[0], point.v[1], point.v[2], 1}}).v;
    // A w of 0 is not caught here and gives infinities or NaN.
    return {{x / w, y / w, z / w}};
}

vr::HmdMatrix44_t Matrix44_Transpose(const vr::HmdMatrix44_t& matrix) {
    vr::HmdMatrix44_t transposed;
    for (int nRow = 0; nRow < 4; ++nRow) {
        for (int nColumn = 0; nColumn < 4; ++nColumn)
            transposed.m[nRow][nColumn] = matrix.m[nColumn][nRow];
    }
    return transposed;
}

std::optional<vr::HmdMatrix44_t> Matrix44_Invert(const vr::HmdMatrix44_t& matrix) {
    double flDeterminant = 0;
    for (int nColumn = 0; nColumn < 4; ++nColumn)
        flDeterminant += matrix.m[0][nColumn] * Cofactor(matrix, 0, nColumn);
    // Only an exact zero counts as singular; a nearly singular matrix still yields an inverse,
    // with very large entries.
    if (flDeterminant == 0)
        return std::nullopt;

    vr::HmdMatrix44_t inverse;
    // Row and column are swapped in the call, because the inverse is the transposed cofactor
    // matrix over the determinant.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            inverse.m[i][j] = static_cast<float>(Cofactor(matrix, j, i) / flDeterminant);
    }
    return inverse;
}

vr::HmdMatrix44_t BuildProjectionMatrix(float flLeft, float flRight, float flTop, float flBottom,
                                        float flNear, float flFar) {
    const float flWidth = flRight - flLeft;
    const float flHeight = flBottom - flTop;
    const float flDepth = flFar - flNear;
    // The last row makes w equal to -z. With near 1 and far 11, the third row holds -1.1 and -1.1:
    // z = -1 gives 0 / 1 = 0, and z = -11 gives 11 / 11 = 1.
    return {{{2 / flWidth, 0, (flRight + flLeft) / flWidth, 0},
             {0, 2 / flHeight, (flTop + flBottom) / flHeight, 0},
             {0, 0, -flFar / flDepth, -flFar * flNear / flDepth},
             {0, 0, -1, 0}}};
}
