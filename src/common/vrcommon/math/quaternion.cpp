/*
 * Measures, builds, interpolates and converts rotation quaternions in double. Quaternion_Log
 * relies on Quaternion_Normalize and so takes input of any length, whereas Quaternion_AngleBetween
 * and Quaternion_Slerp use the dot product directly as a cosine and need unit quaternions. The
 * functions keep no state.
 */
#include "vrcommon/math/quaternion.h"

#include <algorithm>

namespace {

vr::HmdQuaternion_t Scaled(const vr::HmdQuaternion_t& q, double flFactor) {
    return {.w = q.w * flFactor, .x = q.x * flFactor, .y = q.y * flFactor, .z = q.z * flFactor};
}

} // namespace

double Quaternion_Length(const vr::HmdQuaternion_t& q) {
    return std::sqrt(Quaternion_Dot(q, q));
}

bool Quaternion_IsFinite(const vr::HmdQuaternion_t& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

vr::HmdQuaternion_t Quaternion_Normalize(const vr::HmdQuaternion_t& q) {
    const double flLength = Quaternion_Length(q);
    return Scaled(q, flLength > 0 ? 1 / flLength : 0);
}

vr::HmdQuaternion_t Quaternion_FromAxisAngle(const vr::HmdVector3d_t& axis, double flRadians) {
    const double flLength = Vector_Length(axis);
    if (flLength == 0)
        return k_identityQuaternion;
    // Dividing by the length here normalises the axis and applies the half-angle sine in one step.
    const vr::HmdVector3d_t scaled = axis * (std::sin(flRadians / 2) / flLength);
    return {.w = std::cos(flRadians / 2), .x = scaled.v[0], .y = scaled.v[1], .z = scaled.v[2]};
}

vr::HmdVector3d_t Quaternion_Log(const vr::HmdQuaternion_t& q) {
    constexpr double k_flSmallestSine = 1e-8;
    const vr::HmdQuaternion_t unit = Quaternion_Normalize(q);
    const vr::HmdVector3d_t axis{{unit.x, unit.y, unit.z}};
    const double flSine = Vector_Length(axis);
    // Near the identity the axis has no usable direction and the division below would lose its
    // meaning. A quaternion close to -1 also ends up here and gives zero, not 2 pi.
    if (flSine < k_flSmallestSine)
        return {};
    // atan2 keeps the sign of w: w = -0.5 with a sine of 0.866 gives 2 * 120 = 240 degrees.
    return axis * (2 * std::atan2(flSine, unit.w) / flSine);
}

double Quaternion_AngleBetween(const vr::HmdQuaternion_t& a, const vr::HmdQuaternion_t& b) {
    // q and -q are the same rotation, hence the absolute value. Rounding can push the dot product
    // just past 1, where acos would return NaN.
    return 2 * std::acos(std::min(std::abs(Quaternion_Dot(a, b)), 1.0));
}

vr::HmdQuaternion_t Quaternion_Slerp(const vr::HmdQuaternion_t& from, const vr::HmdQuaternion_t& to,
                                     double flFraction) {
    // Closer than this the sines vanish, and a straight line is as good as the arc.
    constexpr double k_flLinearCosine = 0.999999;

    const double flCosine = Quaternion_Dot(from, to);
    double flFromWeight = 1 - flFraction;
    double flToWeight = flFraction;
    // The angle is between the quaternions, half that between the rotations. For rotations 90
    // degrees apart it is 45 degrees, and halfway both weights are 0.3827 / 0.7071 = 0.541.
    if (std::abs(flCosine) < k_flLinearCosine) {
        const double flAngle = std::acos(std::abs(flCosine));
        flFromWeight = std::sin(flFromWeight * flAngle) / std::sin(flAngle);
        flToWeight = std::sin(flToWeight * flAngle) / std::sin(flAngle);
    }
    const vr::HmdQuaternion_t a = Scaled(from, flFromWeight);
    // A negative cosine means that the two lie in opposite hemispheres; negating one of them takes
    // the shorter arc.
    const vr::HmdQuaternion_t b = Scaled(to, flCosine < 0 ? -flToWeight : flToWeight);
    return {.w = a.w + b.w, .x = a.x + b.x, .y = a.y + b.y, .z = a.z + b.z};
}

vr::HmdQuaternion_t Quaternion_FromMatrix34(const vr::HmdMatrix34_t& matrix) {
    const auto at = [&](int nRow, int nColumn) -> double { return matrix.m[nRow][nColumn]; };

    // Solve for the largest component first: dividing by it is always well conditioned.
    const double flTrace = at(0, 0) + at(1, 1) + at(2, 2);
    // For a rotation the trace is 4w² - 1, so s is 4w. The identity has trace 3, hence s = 4 and w
    // = 1.
    if (flTrace > 0) {
        const double s = 2 * std::sqrt(flTrace + 1);
        return {.w = s / 4,
                .x = (at(2, 1) - at(1, 2)) / s,
                .y = (at(0, 2) - at(2, 0)) / s,
                .z = (at(1, 0) - at(0, 1)) / s};
    }
    // Here w is small, so the largest diagonal entry picks the largest of x, y and z. A half turn
    // about x has the diagonal 1, -1, -1, which gives i = 0, s = 4, x = 1 and w = 0.
    int i = at(1, 1) > at(0, 0) ? 1 : 0;
    if (at(2, 2) > at(i, i))
        i = 2;
    // j and k follow i in cyclic order, which keeps the sign of w right below for each choice of
    // i.
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    const double s = 2 * std::sqrt(1 + at(i, i) - at(j, j) - at(k, k));
    double axis[3];
    axis[i] = s / 4;
    axis[j] = (at(j, i) + at(i, j)) / s;
    axis[k] = (at(k, i) + at(i, k)) / s;
    return {.w = (at(k, j) - at(j, k)) / s, .x = axis[0], .y = axis[1], .z = axis[2]};
}
