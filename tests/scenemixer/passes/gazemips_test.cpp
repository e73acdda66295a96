#include "scenemixer/passes/gazemips.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vr;

namespace {

/// Tangents of ±1 both ways; the clip space's w is the distance ahead.
constexpr HmdMatrix44_t k_matNinetyDegrees{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.5f, 0}, {0, 0, -1, 0}}};
constexpr HmdVector2_t k_vScreen{{1000, 1000}};

/// The head and both eyes at the origin, looking at the point given in head space.
RenderFrameState LookingAt(const HmdVector3_t& vPoint) {
    RenderFrameState frame;
    frame.gaze.vGazePoint = vPoint;
    frame.gaze.bValid = true;
    return frame;
}

/// A metre wide and high, two metres ahead.
CurvedPanel PanelAhead() {
    return {.pose = Matrix34_FromTranslation({{0, 0, -2}}), .flWidth = 1, .flHeight = 1};
}

TEST(GazeMipLevels, ATextureGetsAtMostThreeLevelsAndNoneBelowTwoTexels) {
    struct Case_t {
        uint32_t unWidth, unHeight;
        std::optional<uint32_t> unMaxLevel;
    };
    for (const auto& [unWidth, unHeight, unMaxLevel] :
         {Case_t{2, 2, 1}, Case_t{3, 100, 1}, Case_t{4, 4, 2}, Case_t{1024, 512, 2},
          Case_t{1, 64, std::nullopt}, Case_t{64, 1, std::nullopt}, Case_t{0, 0, std::nullopt}}) {
        EXPECT_EQ(GetMaxGazeMipLevel(unWidth, unHeight), unMaxLevel) << unWidth << "x" << unHeight;
    }
    for (const auto& [flLevel, unCount] :
         {std::pair{-1.f, 1u}, {0.f, 1u}, {0.2f, 2u}, {1.f, 2u}, {1.5f, 3u}, {7.f, 3u}, {NAN, 1u}})
        EXPECT_EQ(GetGazeMipCount(flLevel), unCount) << flLevel;
}

TEST(GazeMipLevels, TheLevelIsTheFootprintOfAPixelInTexels) {
    struct Case_t {
        double flTexelsPerPixelX, flTexelsPerPixelY;
        bool bAnisotropic;
        float flLod;
    };
    for (const auto& [flX, flY, bAnisotropic, flLod] :
         {Case_t{4, 4, true, 2}, Case_t{4, 4, false, 2}, Case_t{8, 2, true, 1},
          Case_t{8, 2, false, 3}, Case_t{0.5, 0.5, true, -1}}) {
        // At w = 1, so that u/w is u: the gradients are the texels per pixel over the size.
        const std::array<double, 6> gradients{flX / 256, 0, 0, flY / 128, 0, 0};
        EXPECT_NEAR(ComputeTextureLod(256, 128, {{0.5f, 0.5f}}, 1, gradients, bAnisotropic), flLod,
                    1e-4)
            << flX << " " << flY << " " << bAnisotropic;
    }
}

TEST(GazeMipLevels, APanelLookedAtCountsWhollyAndItsLevelFollowsItsSizeOnTheScreen) {
    const RenderFrameState frame = LookingAt({{0, 0, -1}});
    const GazeRays_t rays = ComputeGazeRays(Eye_Left, frame, k_matNinetyDegrees, false);
    EXPECT_FLOAT_EQ(ComputeOverlayGazeWeight(rays, PanelAhead()), 1);

    // The panel covers a quarter of the screen's width, 250 pixels, so 1000 texels are 4 a pixel.
    const auto lod = ComputeGazeTextureLod(rays, {PanelAhead(), 1000, 1000}, k_vScreen);
    ASSERT_TRUE(lod);
    EXPECT_NEAR(lod->flLod, 2, 0.02);
    EXPECT_TRUE(lod->bGazeInside);
    EXPECT_NEAR(lod->hits[0].v[2], -2, 1e-5);
    const auto smaller = ComputeGazeTextureLod(rays, {PanelAhead(), 250, 250}, k_vScreen);
    ASSERT_TRUE(smaller);
    EXPECT_NEAR(smaller->flLod, 0, 0.02);

    // Straight ahead of the head whatever the eyes do.
    const GazeRays_t ahead =
        ComputeGazeRays(Eye_Left, LookingAt({{5, 0, -1}}), k_matNinetyDegrees, true);
    EXPECT_FLOAT_EQ(ComputeOverlayGazeWeight(ahead, PanelAhead()), 1);
}

TEST(GazeMipLevels, APanelFarFromTheGazeCountsLessAndLessAndItsRaysMissIt) {
    const auto WeightLookingAt = [](const HmdVector3_t& vPoint) {
        return ComputeOverlayGazeWeight(
            ComputeGazeRays(Eye_Left, LookingAt(vPoint), k_matNinetyDegrees, false), PanelAhead());
    };
    const float flNearEdge = WeightLookingAt({{0.55f, 0, -2}});
    const float flFurther = WeightLookingAt({{0.75f, 0, -2}});
    EXPECT_GT(flNearEdge, 0);
    EXPECT_LT(flNearEdge, 1);
    EXPECT_LT(flFurther, flNearEdge);
    EXPECT_EQ(WeightLookingAt({{3, 0, -2}}), 0);

    const GazeRays_t away =
        ComputeGazeRays(Eye_Left, LookingAt({{0, 0, 1}}), k_matNinetyDegrees, false);
    EXPECT_FALSE(ComputeGazeTextureLod(away, {PanelAhead(), 1000, 1000}, k_vScreen));
}

} // namespace
