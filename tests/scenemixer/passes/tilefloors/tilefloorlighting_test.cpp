/*
 * Tests how the tile floor pass turns a frame's lamps into the light list its floors use. Frames
 * are built from plain parameters, and only the resulting count, corners and colours are looked
 * at, so no renderer is needed.
 */
#include "scenemixer/passes/tilefloorpass.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vr;

namespace {

/// A lamp of w x h with its centre there, facing +z, of that colour.
LTCQuadDraw_t Lamp(float flX, float flWidth, float flHeight, HmdVector3_t vColor = {{1, 1, 1}}) {
    LTCQuadDraw_t lamp;
    lamp.transform = Matrix34_FromTranslation({{flX, 1, 0}});
    lamp.params.quad.flWidth = flWidth;
    lamp.params.quad.flHeight = flHeight;
    lamp.params.vColor = vColor;
    return lamp;
}

SystemLayerFrameParams WithFloor(std::vector<LTCQuadDraw_t> lamps) {
    SystemLayerFrameParams params;
    params.items.tileFloors.emplace_back();
    params.items.ltcQuads = std::move(lamps);
    return params;
}

TEST(QuadLighting, FloorsTakeTheFirstEightLampsThatHaveARectangleAndAPlace) {
    // These two and the next have no width, no valid height and no finite place, so they must not
    // use up any of the eight lights.
    std::vector<LTCQuadDraw_t> lamps{Lamp(-1, 0, 1), Lamp(-2, 1, NAN)};
    lamps.push_back(Lamp(-3, 1, 1));
    lamps.back().transform.m[0][3] = INFINITY;
    // Ten usable lamps, two more than fit.
    for (int i = 0; i < 10; ++i)
        lamps.push_back(Lamp(static_cast<float>(i), 2, 1, {{0.5f, -1, 2}}));
    // Index 3 is the first usable lamp, after the three that are skipped, and so becomes light 0.
    // Its colour (0.5, -1, 2) times 2 gives (1, 0, 4).
    lamps[3].params.flIntensity = 2;

    CTileFloorPass pass;
    ASSERT_TRUE(pass.DrawLTCQuadLighting(WithFloor(lamps)));
    const CTileFloorPass::Lighting_t& lighting = pass.GetLighting();
    ASSERT_EQ(lighting.unCount, CTileFloorPass::k_unMaxLights);
    // Anticlockwise seen from the front.
    const std::array<std::array<float, 4>, 4> firstCorners{
        {{-1, 0.5f, 0, 0}, {1, 0.5f, 0, 0}, {1, 1.5f, 0, 0}, {-1, 1.5f, 0, 0}}};
    for (size_t i = 0; i < firstCorners.size(); ++i)
        EXPECT_EQ(lighting.corners[i], firstCorners[i]) << i;
    // Each light has four corners, so the eighth starts at 28; its left edge is half the width of
    // 2 from its centre.
    EXPECT_EQ(lighting.corners[7 * 4][0], 7 - 1.0f) << "the eighth is the lamp at x = 7";
    // The intensity scales the colour; nothing shines negative light.
    EXPECT_EQ(lighting.colors[0], (std::array<float, 4>{1, 0, 4, 0}));
    EXPECT_EQ(lighting.colors[1], (std::array<float, 4>{0.5f, 0, 2, 0}));
}

TEST(QuadLighting, NothingIsLitWithoutAFloorOrALamp) {
    CTileFloorPass pass;
    SystemLayerFrameParams noFloor;
    noFloor.items.ltcQuads.push_back(Lamp(0, 1, 1));
    EXPECT_FALSE(pass.DrawLTCQuadLighting(noFloor));
    EXPECT_FALSE(pass.DrawLTCQuadLighting(WithFloor({})));
    EXPECT_FALSE(pass.DrawLTCQuadLighting(WithFloor({Lamp(0, -1, 1)})));
    EXPECT_EQ(pass.GetLighting().unCount, 0u);
}

} // namespace
