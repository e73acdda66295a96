/*
 * Gives CPanelMask an invented lens, as an outline and a distortion function, and asks it about
 * single triangles in clip space. HidesTriangle tells whether a triangle can be left out
 * altogether, ShowsTriangleWhole whether the mask leaves all of it untouched. The widest colour's
 * outline decides the first and the narrowest the second, and a triangle very close to the
 * deciding edge gets false. The second question needs the shapes from GetUnmaskedShapes, which
 * carry the eye and the vignette's width.
 */
#include "scenemixer/passes/panelmask.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

/// A lens that leaves the image as it is in green, and shows red larger: the outline is the square
/// from -0.5 to 0.5 in green's clip space and blue's, and from -0.6 to 0.6 in red's.
CPanelMask MakeMask() {
    // The outlines below hold a pointer to these points, so static storage keeps them in existence
    // after the function returns.
    static constexpr HmdVector2_t k_outline[] = {
        {{0.25f, 0.25f}}, {{0.75f, 0.25f}}, {{0.75f, 0.75f}}, {{0.25f, 0.75f}}};
    PanelMaskCreateInfo_t info{
        .unEyeWidth = 100,
        .unEyeHeight = 100,
        .pComputeDistortion = [](EVREye, EVRDistortionChannel eChannel, bool,
                                 std::span<const DistortionCoordinate_t> input,
                                 std::span<DistortionCoordinate_t> output) {
            // A corner at u = 0.25 comes out at (2 * 0.25 - 1) * 1.2 = -0.6 for red and at -0.5
            // for the others. The second coordinate changes sign because v grows downwards and
            // clip space's y upwards.
            const float flScale = eChannel == DistortionChannel_InverseRed ? 1.2f : 1;
            for (size_t i = 0; i < input.size(); ++i)
                output[i] = {(2 * input[i].u - 1) * flScale, (1 - 2 * input[i].v) * flScale};
            return true;
        }};
    for (HiddenAreaMesh_t& outline : info.outlines)
        outline = {k_outline, 4};
    CPanelMask mask;
    // ASSERT_TRUE works only in functions that return void, so a failed Init is reported here and
    // the test still goes on.
    EXPECT_TRUE(mask.Init(info));
    return mask;
}

// Red's edge at 0.6 decides. A triangle from 0.65 is 0.05 beyond it and hidden; one from 0.61 is
// only 0.01 beyond, half a pixel of 0.02, and is not. Corners alone settle nothing: a triangle can
// have all three outside and still cross the middle.
TEST(PanelMask, HidesOnlyTrianglesThatNoColourShowsAnyOf) {
    const CPanelMask mask = MakeMask();
    // Two pixels of the 100 are 0.04 of clip space.
    const struct {
        const char* pchWhere;
        std::array<HmdVector2_t, 3> triangle;
        bool bHidden;
    } cases[] = {
        {"inside", {{{{0, 0}}, {{0.1f, 0}}, {{0, 0.1f}}}}, false},
        {"in a corner", {{{{-1, -1}}, {{-0.9f, -1}}, {{-1, -0.9f}}}}, true},
        {"in a corner, the other way round", {{{{-1, -1}}, {{-1, -0.9f}}, {{-0.9f, -1}}}}, true},
        {"beyond red's edge", {{{{0.65f, -0.1f}}, {{0.7f, -0.1f}}, {{0.7f, 0.1f}}}}, true},
        {"within a pixel of red's edge",
         {{{{0.61f, -0.1f}}, {{0.7f, -0.1f}}, {{0.7f, 0.1f}}}},
         false},
        {"where only red shows", {{{{0.52f, -0.1f}}, {{0.58f, -0.1f}}, {{0.58f, 0.1f}}}}, false},
        {"across it, with each corner outside",
         {{{{-0.9f, 0}}, {{0.9f, 0.01f}}, {{0.9f, -0.01f}}}},
         false},
        {"around all of it", {{{{-3, -3}}, {{3, -3}}, {{0, 3}}}}, false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(mask.HidesTriangle(Eye_Left, row.triangle), row.bHidden) << row.pchWhere;
}

// A triangle between 0.52 and 0.58 is within red's square but outside green's, so it is neither
// hidden nor whole: the two answers are not opposites.
TEST(PanelMask, ShowsWholeOnlyTrianglesThatNoColoursMaskOrVignetteReaches) {
    const CPanelMask mask = MakeMask();
    // Green's and blue's outline is the square to 0.5; a vignette of a tenth of the width starts
    // 0.2 of clip space inside it, at 0.3.
    const struct {
        const char* pchWhere;
        std::array<HmdVector2_t, 3> triangle;
        bool bWholeWithoutVignette;
        bool bWholeWithVignette;
    } cases[] = {
        {"in the middle", {{{{0, 0}}, {{0.1f, 0}}, {{0, 0.1f}}}}, true, true},
        {"in the vignette", {{{{0.35f, 0}}, {{0.4f, 0}}, {{0.4f, 0.05f}}}}, true, false},
        {"within a pixel of the outline",
         {{{{0.4f, 0}}, {{0.49f, 0}}, {{0.4f, 0.05f}}}},
         false,
         false},
        {"across the outline", {{{{0.4f, 0}}, {{0.6f, 0}}, {{0.4f, 0.05f}}}}, false, false},
        {"where only red shows", {{{{0.52f, 0}}, {{0.58f, 0}}, {{0.55f, 0.05f}}}}, false, false},
        {"around all of it", {{{{-3, -3}}, {{3, -3}}, {{0, 3}}}}, false, false},
    };
    // The shapes depend on the eye and the vignette, not on the triangle, so one set serves every
    // row. A width of 0 means no vignette.
    const CPanelMask::UnmaskedShapes_t sharp = mask.GetUnmaskedShapes(Eye_Left, 0);
    const CPanelMask::UnmaskedShapes_t vignetted = mask.GetUnmaskedShapes(Eye_Left, 0.1f);
    for (const auto& row : cases) {
        EXPECT_EQ(mask.ShowsTriangleWhole(sharp, row.triangle), row.bWholeWithoutVignette)
            << row.pchWhere;
        EXPECT_EQ(mask.ShowsTriangleWhole(vignetted, row.triangle), row.bWholeWithVignette)
            << row.pchWhere << ", with a vignette";
    }
}

// Seen from the middle, the third point (0.3, 0.3) lies in the same direction as the first (0.2,
// 0.2), so the spoke swings back after the second.
TEST(PanelMask, AnOutlineWhoseSpokesTurnBackShowsNothingWhole) {
    // A star whose points lie behind one another as seen from its centre: the mask's triangles
    // between neighbouring spokes overlap, and may reach anywhere inside.
    static constexpr HmdVector2_t k_outline[] = {
        {{0.2f, 0.2f}}, {{0.8f, 0.2f}}, {{0.3f, 0.3f}}, {{0.8f, 0.8f}}, {{0.2f, 0.8f}}};
    PanelMaskCreateInfo_t info{
        .unEyeWidth = 100,
        .unEyeHeight = 100,
        .pComputeDistortion = [](EVREye, EVRDistortionChannel, bool,
                                 std::span<const DistortionCoordinate_t> input,
                                 std::span<DistortionCoordinate_t> output) {
            for (size_t i = 0; i < input.size(); ++i)
                output[i] = {2 * input[i].u - 1, 1 - 2 * input[i].v};
            return true;
        }};
    for (HiddenAreaMesh_t& outline : info.outlines)
        outline = {k_outline, 5};
    CPanelMask mask;
    // Such an outline is no error: Init still succeeds, and the caution shows only in the answer
    // below.
    ASSERT_TRUE(mask.Init(info));
    EXPECT_FALSE(mask.ShowsTriangleWhole(mask.GetUnmaskedShapes(Eye_Left, 0),
                                         {{{{0, -0.1f}}, {{0.1f, -0.1f}}, {{0, 0}}}}));
}

// The triangle is the corner one that the outlined mask hides. With no outline it is neither
// hidden nor touched, even when a vignette is asked for.
TEST(PanelMask, WithoutAnOutlineHidesNothing) {
    PanelMaskCreateInfo_t info{.unEyeWidth = 100, .unEyeHeight = 100};
    CPanelMask mask;
    ASSERT_TRUE(mask.Init(info));
    EXPECT_FALSE(mask.HidesTriangle(Eye_Right, {{{{-1, -1}}, {{-0.9f, -1}}, {{-1, -0.9f}}}}));
    EXPECT_TRUE(mask.ShowsTriangleWhole(mask.GetUnmaskedShapes(Eye_Right, 0.1f),
                                        {{{{-1, -1}}, {{-0.9f, -1}}, {{-1, -0.9f}}}}));
}

} // namespace
