/*
 * Checks the geometry of a panel that may be flat, bent into a cylinder or pitched towards a flat
 * ring. MakePanel builds a panel one unit wide, and PointAt turns a (u, v) position on it into a
 * world point. The tests compare those points with hand-worked circles, with the panel's own
 * frames and with the hits of rays aimed at them, so the forward mapping serves as the reference
 * for the intersection.
 */
#include "vrcommon/math/curvedpanel.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"

#include <gtest/gtest.h>

namespace {

CurvedPanel MakePanel(float flCurvature, float flPitch) {
    return CurvedPanel_Init({.pose = k_identityMatrix34,
                             .flCurvature = flCurvature,
                             .flPitch = flPitch,
                             .flWidth = 1,
                             .flHeight = 0.5f});
}

vr::HmdVector3_t PointAt(const CurvedPanel& panel, float flU, float flV) {
    return Matrix34_GetTranslation(CurvedPanel_WorldFrameAt(panel, {{flU, flV}}));
}

TEST(CurvedPanel, BendsIntoACylinderOrARing) {
    // Curvature is the share of a full circle that the width covers: width 1 at 0.25 gives a
    // circumference of 4 and a radius of 4 / (2 pi) = 2 / pi.
    const float flRadius = 2 / k_flPi;
    EXPECT_LT(Vector_Distance(PointAt(MakePanel(0, 0), 1, 0), {{0.5f, 0.25f, 0}}), 1e-5f);
    // The right edge lies an eighth of a turn from the middle, so x = r sin 45 = 0.4502 and z = r
    // (1 - cos 45) = 0.1865, towards the viewer.
    EXPECT_LT(Vector_Distance(PointAt(MakePanel(0.25f, 0), 1, 0.5f), {{0.4502f, 0, 0.1865f}}),
              1e-3f);

    const vr::HmdVector3_t vOnRing = PointAt(MakePanel(0.25f, k_flPi / 2), 0.9f, 0);
    EXPECT_NEAR(vOnRing.v[2], 0, 1e-5f);
    // A pitch of a quarter turn lays the surface flat around a centre one radius below; v = 0 is
    // the outer rim, half the height further out.
    EXPECT_NEAR(Vector_Distance(vOnRing, {{0, -flRadius, 0}}), flRadius + 0.25f, 1e-5f);
}

TEST(CurvedPanel, AxesAreTheTangentsOfTheSurface) {
    for (const float flPitch : {0.0f, 0.4f, 1.2f, k_flPi / 2}) {
        SCOPED_TRACE(flPitch);
        const CurvedPanel panel = MakePanel(0.3f, flPitch);
        const vr::HmdMatrix34_t frame = CurvedPanel_LocalFrameAt(panel, {{0.8f, 0.3f}});
        const auto vRight =
            Vector_Normalize(PointAt(panel, 0.81f, 0.3f) - PointAt(panel, 0.79f, 0.3f));
        // v grows downwards, so the smaller v comes first to make the difference point up.
        const auto vUp =
            Vector_Normalize(PointAt(panel, 0.8f, 0.29f) - PointAt(panel, 0.8f, 0.31f));
        EXPECT_LT(Vector_Distance(Matrix34_GetColumn(frame, 0), vRight), 1e-3f);
        EXPECT_LT(Vector_Distance(Matrix34_GetColumn(frame, 1), vUp), 1e-3f);
        EXPECT_TRUE(Matrix34_IsNear(CurvedPanel_LocalFrameAt(panel, {{0.5f, 0.5f}}),
                                    k_identityMatrix34, 1e-5f));
    }
}

TEST(CurvedPanel, SizeCurvatureAndPoseFollowFromTheDescription) {
    CurvedPanelSettings_t desc{.pose = Matrix34_FromTranslation({{0, 1, -2}}),
                               .vTextureSize = {{1024, 512}},
                               .flWidth = 0,
                               .flHeight = 0.5f,
                               .vAnchor = {{-1, 1}},
                               .curvatureOrigin = k_identityMatrix34};
    const CurvedPanel panel = CurvedPanel_Init(desc);
    EXPECT_FLOAT_EQ(panel.flWidth, 1);
    // The radius is the distance of 2 from the origin, without the height of 1, so the curvature
    // is 1 / (2 pi * 2).
    EXPECT_NEAR(panel.flCurvature, 1 / (4 * k_flPi), 1e-6f);
    EXPECT_TRUE(Matrix34_IsNear(CurvedPanel_WorldFrameAt(panel, {{0, 0}}), desc.pose, 1e-5f));

    desc.pose = Matrix34_FromTranslation({{0, 0, -0.05f}});
    desc.bounds.uMax = 0.5f;
    // Half of the texture is 512 by 512, hence the width of 0.5. At a distance of 0.05 the
    // curvature would be 0.5 / (0.1 pi) = 1.59, which is held to 1, a closed circle.
    EXPECT_FLOAT_EQ(CurvedPanel_Init(desc).flWidth, 0.5f);
    EXPECT_FLOAT_EQ(CurvedPanel_Init(desc).flCurvature, 1);
}

TEST(CurvedPanel, ARayFindsThePointThatItIsAimedAt) {
    const vr::HmdVector3_t vEye{{0.1f, 1, 0}};
    for (const auto& [flCurvature, flPitch] :
         {std::pair{0.0f, 0.0f}, {0.2f, 0.0f}, {0.2f, 0.5f}, {0.2f, -0.5f}, {0.2f, k_flPi / 2}}) {
        SCOPED_TRACE(testing::Message() << flCurvature << " " << flPitch);
        CurvedPanel panel = MakePanel(flCurvature, flPitch);
        panel.pose = Matrix34_FromTranslation({{0, 1, -0.6f}}) * Matrix34_FromYaw(0.2f);
        panel.bounds = {0.5f, 0, 1, 1};
        const auto AimAt = [&](float flU, float flV, float flSign = 1) {
            // The direction is not normalized, so a hit on the aimed point has distance 1,
            // whatever its length.
            return SharedOverlay_ComputeIntersection(panel, vEye,
                                                     (PointAt(panel, flU, flV) - vEye) * flSign);
        };

        const auto hit = AimAt(0.8f, 0.3f);
        ASSERT_TRUE(hit && hit->bInside);
        EXPECT_NEAR(hit->flDistance, 1, 1e-4f);
        // The bounds show the right half of the texture: 0.5 + 0.8 * 0.5 = 0.9.
        EXPECT_LT(Vector_Distance(hit->vTextureCoordinates, {{0.9f, 0.3f}}), 1e-4f);
        // Beyond the edge the ray still meets the extended surface, so a hit comes back, but
        // marked as outside.
        EXPECT_FALSE(AimAt(1.1f, 0.5f).value().bInside);
        const auto behind = AimAt(0.5f, 0.5f, -1);
        EXPECT_FALSE(behind && behind->bInside);
    }
    EXPECT_FALSE(SharedOverlay_ComputeIntersection(MakePanel(0, 0), {{0, 0, 1}}, {{1, 0, 0}}));
}

} // namespace
