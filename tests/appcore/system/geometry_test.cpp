/*
 * Checks three pieces of geometry with small hand-made cases: the outline of a triangle mesh, a
 * head pose reduced to its heading, and a pose carried over to a point away from the device.
 */
#include "appcore/system/meshoutline.h"
#include "appcore/system/systemposes.h"
#include "support/logcapture.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

TEST(MeshOutline, FollowsTheEdgesThatOneTriangleHas) {
    const HmdVector2_t a{{0, 0}}, b{{1, 0}}, c{{1, 1}}, d{{0, 1}};
    // Lies on both sides of the tolerance: 0.00004 away counts as the same point as a, 0.00006
    // away as a corner of its own.
    const HmdVector2_t nearlyA{{-0.0f, 0.00004f}}, besideA{{0, 0.00006f}}, far{{5, 5}};
    // In the first row the edge between a and c belongs to both triangles and drops out, which
    // leaves the square. The rows with a warning expect an empty outline.
    const struct {
        std::vector<HmdVector2_t> triangles;
        std::vector<HmdVector2_t> outline;
        const char* pchWarning;
    } cases[] = {
        {{a, b, c, c, d, nearlyA}, {a, b, c, d}},
        {{a, b, besideA}, {a, b, besideA}},
        {{a, b, nearlyA}, {}, "degenerate edge"},
        {{a, b, c, c, b, a}, {}, "degenerate outer loop"},
        {{a, b, c, far, far + b, far + c}, {}, "unable to link"},
    };
    for (const auto& [triangles, outline, pchWarning] : cases) {
        support::CLogCapture log;
        EXPECT_TRUE(DeriveLineLoopFromInverseMesh(triangles) == outline);
        // Rows without a warning leave the pointer null and do not look at the log.
        EXPECT_TRUE(!pchWarning || log.Contains(pchWarning)) << pchWarning;
    }
}

TEST(YawOnlyHeadPose, KeepsTheHeadingUnlessTheHeadLooksStraightUp) {
    // A pitch of -60 degrees keeps the yaw of 1 radian, whereas at 86 degrees the expected yaw is
    // 0.
    for (const auto& [flPitch, flExpectedYaw] : {std::pair(-60.0, 1.0f), std::pair(86.0, 0.0f)}) {
        PoseSample_t sample{.qWorldFromDriverRotation = Quaternion_FromAxisAngle({{0, 1, 0}}, 1),
                            .qDriverFromHeadRotation = k_identityQuaternion,
                            .vPosition = {{0, 2, 0}},
                            .qRotation =
                                Quaternion_FromAxisAngle({{1, 0, 0}}, DegreesToRadians(flPitch)),
                            .eResult = TrackingResult_Running_OK,
                            .bPoseValid = true};
        // The position is kept whole, height included; only the rotation is reduced.
        const auto expected =
            Matrix34_FromTranslation({{0, 2, 0}}) * Matrix34_FromYaw(flExpectedYaw);
        EXPECT_TRUE(Matrix34_IsNear(ComputeYawOnlyHeadPose(sample).value(), expected, 1e-5f));

        // With rotation tracking alone there is no result, even though the pose is still marked
        // valid.
        sample.eResult = TrackingResult_Fallback_RotationOnly;
        EXPECT_FALSE(ComputeYawOnlyHeadPose(sample));
    }
}

TEST(ApplyTransform, APointOnATurningDeviceMoves) {
    // The quarter turn carries the offset 0,0,-1 to -1,0,0. Turning at 2 radians a second about y,
    // that point moves at the cross product of the two, 0,0,2.
    const TrackedDevicePose_t turning{.xfDeviceToAbsoluteTracking = Matrix34_FromYaw(k_flPi / 2),
                                      .vAngularVelocity = {{0, 2, 0}}};
    const auto tip = ApplyTransformToPose(turning, Matrix34_FromTranslation({{0, 0, -1}}));
    EXPECT_NEAR(tip.xfDeviceToAbsoluteTracking.m[0][3], -1, 1e-5);
    EXPECT_NEAR(Vector_Distance(tip.vVelocity, {{0, 0, 2}}), 0, 1e-5);
}

} // namespace
