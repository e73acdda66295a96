/*
 * Checks the colour conversions and two geometry queries against values worked out by hand,
 * including inputs for which there is no answer.
 */
#include "vrcommon/math/color.h"
#include "vrcommon/math/shapes.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, TextsAreReadAsLinearColours) {
    const vr::HmdColor_t color = ParseHtmlColor("#FF320080").value();
    EXPECT_FLOAT_EQ(color.r, 1);
    // Hex 32 is 50, and 50 / 255 = 0.196 in sRGB becomes 0.0319 in linear light; alpha is merely
    // divided by 255.
    EXPECT_NEAR(color.g, 0.031896032f, 1e-7f);
    EXPECT_FLOAT_EQ(color.a, 128 / 255.0f);
    EXPECT_EQ(ParseHtmlColor("#0000ff")->a, 1);
    for (const char* pchBad : {"", "#", "FF00000", "#FF000", "#FF00000", "#GG0000", "#-10000"})
        EXPECT_FALSE(ParseHtmlColor(pchBad)) << pchBad;
}

TEST(Color, HuesWrap) {
    // The three hues lie whole turns apart, so all give orange, with green at half of red.
    for (const float flOrange : {1 / 12.0f, 13 / 12.0f, -11 / 12.0f}) {
        const vr::HmdColor_t color = HsvToRgb(flOrange, 1, 0.5f);
        EXPECT_NEAR(color.r, 0.5f, 1e-5f);
        EXPECT_NEAR(color.g, 0.25f, 1e-5f);
        EXPECT_NEAR(color.b, 0, 1e-5f);
    }
}

TEST(Shapes, ASquareStopsAtTheFirstVertexOrEdge) {
    const vr::HmdVector2_t diamond[] = {{{2, 0}}, {{0, 2}}, {{-2, 0}}, {{0, -2}}};
    EXPECT_FLOAT_EQ(*LargestCenteredSquareHalfSize(diamond, {}), 1);
    // From (1, 0) a corner (1 + h, h) meets the edge x + y = 2 at h = 0.5.
    EXPECT_FLOAT_EQ(*LargestCenteredSquareHalfSize(diamond, {{1, 0}}), 0.5f);
    // The last vertex dents the right side inwards, and the square's side reaches it before any
    // corner meets an edge.
    const vr::HmdVector2_t notched[] = {{{2, 2}}, {{-2, 2}}, {{-2, -2}}, {{2, -2}}, {{0.5f, 0}}};
    EXPECT_FLOAT_EQ(*LargestCenteredSquareHalfSize(notched, {}), 0.5f);
    EXPECT_FALSE(LargestCenteredSquareHalfSize({diamond, 1}, {}));
}

TEST(Shapes, ARayMeetsASphereInFrontOfIt) {
    const auto HitZ = [](float flStartZ, float flStartX = 0) {
        const auto hit = IntersectRaySphere({{flStartX, 0, flStartZ}}, {{0, 0, -1}}, {}, 1);
        return hit ? std::optional(hit->v[2]) : std::nullopt;
    };
    EXPECT_EQ(HitZ(3), 1);
    // From inside the sphere the hit is the far side.
    EXPECT_EQ(HitZ(0), -1);
    EXPECT_FALSE(HitZ(-3));
    EXPECT_FALSE(HitZ(3, 1.5f));
}

} // namespace
