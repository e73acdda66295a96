/*
 * Checks the matrix, quaternion and scalar helpers, mostly by reaching one result along two routes
 * and comparing them within a small tolerance. Rotations go through Euler angles, matrices,
 * quaternions and rotation vectors, and inverses are multiplied back to the identity. Projection,
 * interpolation and the finiteness test are held against known values instead. The exponential map
 * is the strictest case, as its result must match bit for bit.
 */
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

constexpr float k_flTolerance = 1e-5f;

TEST(Math, RotationsAreRightHandedAndProductsApplyTheRightFactorFirst) {
    const vr::HmdMatrix34_t pose =
        Matrix34_FromTranslation({{1, 2, 3}}) * Matrix34_FromYaw(k_flPi / 2);
    // The yaw turns (0, 0, -1) into (-1, 0, 0), and the translation then gives (0, 2, 3). With the
    // factors applied the other way round the result would be (2, 2, -1).
    EXPECT_LT(Vector_Distance(Matrix34_TransformPoint(pose, {{0, 0, -1}}), {{0, 2, 3}}),
              k_flTolerance);
    EXPECT_TRUE(
        Matrix34_IsNear(pose, EulerToMatrix34({{0, k_flPi / 2, 0}}, {{1, 2, 3}}), k_flTolerance));
    // The pitch is the right factor, so it acts before the yaw and leaves the heading at a quarter
    // turn.
    EXPECT_NEAR(Matrix34_GetYaw(pose * AxisAngleToMatrix34({{1, 0, 0}}, 0.7f)), k_flPi / 2,
                k_flTolerance);
}

TEST(Math, EveryFormOfARotationAgrees) {
    // Half turns reach each branch of the conversion to a quaternion; y = +-pi/2 is gimbal lock.
    const vr::HmdVector3_t cases[] = {{{0, 0, 0}},
                                      {{0.3f, -0.8f, 2.1f}},
                                      {{3.1f, 0.1f, 0.2f}},
                                      {{3.1f, 0.1f, 3.0f}},
                                      {{0.1f, 0.2f, 3.1f}},
                                      {{0.4f, k_flPi / 2, 0.1f}},
                                      {{0.4f, -k_flPi / 2, 0.1f}}};
    const vr::HmdVector3_t point{{0.5f, -2, 1}};
    for (const vr::HmdVector3_t& angles : cases) {
        SCOPED_TRACE(testing::PrintToString(angles.v));
        const vr::HmdMatrix34_t matrix = EulerToMatrix34(angles);
        const vr::HmdQuaternion_t q = Quaternion_FromMatrix34(matrix);
        EXPECT_TRUE(Matrix34_IsNear(Quaternion_ToMatrix34(q), matrix, k_flTolerance));
        // The matrices are compared, not the angles, because in gimbal lock many sets of angles
        // describe the same rotation.
        EXPECT_TRUE(Matrix34_IsNear(EulerToMatrix34(Vector_ToFloat(MatrixToEuler(matrix))), matrix,
                                    k_flTolerance));
        EXPECT_TRUE(Matrix34_IsNear(Quaternion_ToMatrix34(Quaternion_Exp(Quaternion_Log(q))),
                                    matrix, k_flTolerance));
        EXPECT_LT(Vector_Distance(QuaternionRotateVector(q, point),
                                  Matrix34_TransformPoint(matrix, point)),
                  k_flTolerance);
    }
}

// Every predicted pose takes the exponential map, which finds the length once; it must give what
// the rotation about the same axis by that angle gives, to the last bit.
TEST(Math, TheExponentialMapIsTheRotationByItsLength) {
    // Zero has no axis, the square of 1e-300 underflows to zero in a double, and the values from
    // 3.1 upwards come close to a half turn or go past a full one.
    const double magnitudes[] = {0, 1e-300, 1e-12, 1e-6, 0.001, 0.02, 0.5, 1, 3.1, 6.3, 40, 1e6};
    // Some directions are not of unit length, so the angle is the magnitude times that length:
    // (0.3, -0.4, 1.2) has length 1.3.
    const vr::HmdVector3d_t directions[] = {
        {{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}, {{0.3, -0.4, 1.2}}, {{-2, 0.5, -0.25}}, {{1, 1, 1}},
    };
    for (const double flMagnitude : magnitudes) {
        for (const vr::HmdVector3d_t& direction : directions) {
            const vr::HmdVector3d_t rotation = direction * flMagnitude;
            const vr::HmdQuaternion_t exp = Quaternion_Exp(rotation);
            const vr::HmdQuaternion_t axisAngle =
                Quaternion_FromAxisAngle(rotation, Vector_Length(rotation));
            // Comparing bytes also tells 0 from -0, which == would let pass.
            EXPECT_EQ(std::memcmp(&exp, &axisAngle, sizeof(exp)), 0)
                << flMagnitude << " along " << direction.v[0] << " " << direction.v[1] << " "
                << direction.v[2];
        }
    }
}

TEST(Math, InversesUndoTheirTransform) {
    const vr::HmdMatrix34_t rigid = EulerToMatrix34({{0.3f, -0.8f, 2.1f}}, {{1, -2, 3}});
    const vr::HmdMatrix34_t scaled = rigid * Matrix34_FromScale({{2, 0.5f, 3}});
    EXPECT_TRUE(
        Matrix34_IsNear(Matrix34_InvertRigid(rigid) * rigid, k_identityMatrix34, k_flTolerance));
    EXPECT_TRUE(Matrix34_IsNear(Matrix34_InvertWithScale(scaled) * scaled, k_identityMatrix34,
                                k_flTolerance));

    // With scale and an off-centre frustum in the product, the general inverse cannot lean on the
    // matrix being rigid.
    const vr::HmdMatrix44_t clipFromWorld = BuildProjectionMatrix(-1, 2, -1, 1, 0.5f, 10) * scaled;
    const vr::HmdVector3_t point{{0.2f, 0.4f, -1}};
    const vr::HmdVector3_t back = Matrix44_ProjectPoint(
        Matrix44_Invert(clipFromWorld).value(), Matrix44_ProjectPoint(clipFromWorld, point));
    EXPECT_LT(Vector_Distance(back, point), 1e-3f);
    // A scale of zero flattens the y axis, so no inverse exists and the result is empty.
    EXPECT_FALSE(Matrix44_Invert(Matrix44_FromMatrix34(Matrix34_FromScale({{1, 0, 1}}))));
}

TEST(Math, ProjectionMapsTheFrustumCornersToTheClipVolume) {
    const vr::HmdMatrix44_t projection = BuildProjectionMatrix(-1, 2, -0.5f, 1, 1, 10);
    EXPECT_LT(Vector_Distance(Matrix44_ProjectPoint(projection, {{-1, -0.5f, -1}}), {{-1, -1, 0}}),
              k_flTolerance);
    // The extents are given at distance 1 and grow with depth: at the far plane, 10 away, the
    // corner (2, 1) becomes (20, 10). Depth runs from 0 at the near plane to 1 at the far one.
    EXPECT_LT(Vector_Distance(Matrix44_ProjectPoint(projection, {{20, 10, -10}}), {{1, 1, 1}}),
              k_flTolerance);
}

TEST(Math, InterpolationTakesTheShortWayRound) {
    const vr::HmdMatrix34_t from = Matrix34_FromYaw(DegreesToRadians(-110.0f));
    const vr::HmdMatrix34_t to = Matrix34_FromTranslation({{4, 0, 0}}) *
                                 Matrix34_FromYaw(DegreesToRadians(170.0f)) *
                                 Matrix34_FromScale({{5, 1, 1}});
    const vr::HmdMatrix34_t expected = Matrix34_FromTranslation({{1, 0, 0}}) *
                                       Matrix34_FromYaw(DegreesToRadians(-130.0f)) *
                                       Matrix34_FromScale({{2, 1, 1}});
    // From -110 to 170 degrees the short way is -80, and a quarter of it leads to -130.
    // Translation goes from 0 to 1 and scale from 1 to 2 at the same quarter.
    EXPECT_TRUE(Matrix34_IsNear(Matrix34_Interpolate(from, to, 0.25f), expected, k_flTolerance));
}

TEST(Math, OnlyInfinitiesAndNaNsAreNotFinite) {
    const auto Check = []<class T>(T) {
        using Limits = std::numeric_limits<T>;
        for (const T flFinite : {T(0), -T(0), Limits::max(), Limits::lowest(), Limits::denorm_min(),
                                 Limits::min(), T(-1.5)}) {
            EXPECT_TRUE(AreAllFinite({flFinite, T(1), T(2)})) << flFinite;
        }
        // The bad value stands between two finite ones, so a check that looked at just the first
        // or last element would miss it.
        for (const T flNotFinite : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(),
                                    -Limits::quiet_NaN(), Limits::signaling_NaN()}) {
            EXPECT_FALSE(AreAllFinite({T(1), flNotFinite, T(2)})) << flNotFinite;
        }
    };
    Check(0.0f);
    Check(0.0);
}

} // namespace
