// How the compositor's texture sets, bounds and projections read for the maker's compositor.

#include "drivers/halden/directlayers.h"
#include "drivers/haldenshared/eyeviewport.h"

#include "vrcommon/math/matrix44.h"

#include <gtest/gtest.h>

namespace {

// The near and far planes vary from case to case while the four edges stay the same, so a
// conversion that let the depth terms leak into the tangents would fail in at least one case.
TEST(HaldenDirectLayers, AProjectionGivesBackItsFieldOfViewWhateverItsPlanes) {
    // No edge below comes near 9, so a fallback returned for a valid projection can't pass as a
    // right answer.
    const OvrFovPort_t fallback{9, 9, 9, 9};
    struct Case_t {
        float flNear, flFar;
    };
    for (const Case_t c : {Case_t{0.1f, 100}, Case_t{0.05f, 1000}, Case_t{1, 2}}) {
        SCOPED_TRACE(c.flNear);
        // Up 1.0 and down 0.8, left 1.2 and right 0.9, as the display reports them: the top edge
        // is the lower one in view.
        const OvrFovPort_t fov = ProjectionToFovPort(
            BuildProjectionMatrix(-1.2f, 0.9f, -0.8f, 1.0f, c.flNear, c.flFar), fallback);
        // Tangents come back as positive distances from the view axis: the left edge -1.2 reads as
        // 1.2, and the fourth argument, 1.0, as up. The tolerance leaves room for float rounding
        // through the matrix.
        EXPECT_NEAR(fov.flUpTan, 1.0f, 1e-4f);
        EXPECT_NEAR(fov.flDownTan, 0.8f, 1e-4f);
        EXPECT_NEAR(fov.flLeftTan, 1.2f, 1e-4f);
        EXPECT_NEAR(fov.flRightTan, 0.9f, 1e-4f);
    }
    // A matrix that yields no field of view hands back the caller's fallback.
    const OvrFovPort_t singular = ProjectionToFovPort({}, fallback);
    EXPECT_EQ(singular.flUpTan, 9);
    EXPECT_EQ(singular.flRightTan, 9);
}

TEST(HaldenDirectLayers, BoundsAreWidenedToWholePixelsAndMayRunUpwards) {
    struct Case_t {
        vr::VRTextureBounds_t bounds;
        OvrRecti_t expected;
        bool bOriginAtBottomLeft;
    };
    // Minimum edges round down and maximum edges round up. In the fourth case 10.5 to 49.5 becomes
    // 10 to 50, a width of 40, and 5.5 to 24.5 becomes 5 to 25, a height of 20. In the last, v
    // runs from 37.5 down to 12.5: the rectangle still starts at the smaller edge, 12, and reaches
    // 38, and only the flag records the direction.
    const Case_t k_cases[] = {
        {{0, 0, 1, 1}, {0, 0, 100, 50}, false},
        {{0, 1, 1, 0}, {0, 0, 100, 50}, true},
        {{0.5f, 0, 1, 0.5f}, {50, 0, 50, 25}, false},
        {{0.105f, 0.11f, 0.495f, 0.49f}, {10, 5, 40, 20}, false},
        {{0, 0.75f, 1, 0.25f}, {0, 12, 100, 26}, true},
    };
    for (const Case_t& c : k_cases) {
        const OvrEyeViewport_t viewport = BoundsToViewport(c.bounds, 100, 50);
        EXPECT_EQ(viewport.rect.nX, c.expected.nX);
        EXPECT_EQ(viewport.rect.nY, c.expected.nY);
        EXPECT_EQ(viewport.rect.nWidth, c.expected.nWidth);
        EXPECT_EQ(viewport.rect.nHeight, c.expected.nHeight);
        EXPECT_EQ(viewport.bOriginAtBottomLeft, c.bOriginAtBottomLeft);
    }
}

TEST(HaldenDirectLayers, SetsBecomeChainsOfTheMakersFormats) {
    struct Case_t {
        uint32_t unDxgiFormat;
        int32_t nFormat;
        uint32_t unMiscFlags;
        uint32_t unBindFlags;
    };
    // A format that maps to OvrFormat_Unknown, as 27 does, still yields a description; it isn't a
    // refusal.
    const Case_t k_cases[] = {
        {29, OvrFormat_R8G8B8A8_Unorm_Srgb, 0, OvrTextureBind_DX_RenderTarget},
        {27, OvrFormat_Unknown, OvrTextureMisc_DX_Typeless, OvrTextureBind_DX_RenderTarget},
        {91, OvrFormat_B8G8R8A8_Unorm_Srgb, 0, OvrTextureBind_DX_RenderTarget},
        {10, OvrFormat_R16G16B16A16_Float, 0, OvrTextureBind_DX_RenderTarget},
        {19, OvrFormat_D32_Float_S8X24_Uint, OvrTextureMisc_DX_Typeless,
         OvrTextureBind_DX_DepthStencil},
        {40, OvrFormat_D32_Float, 0, OvrTextureBind_DX_DepthStencil},
        {44, OvrFormat_D24_Unorm_S8_Uint, OvrTextureMisc_DX_Typeless,
         OvrTextureBind_DX_DepthStencil},
        {55, OvrFormat_D16_Unorm, 0, OvrTextureBind_DX_DepthStencil},
    };
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.unDxgiFormat);
        // The second packed value is the array size, and 0 there counts as a single texture, hence
        // the nArraySize of 1 below.
        const auto desc = ToOvrSwapChainDesc(
            {640, 480, c.unDxgiFormat, vr::SwapTextureSetDesc_t::PackSamples(4, 0)});
        ASSERT_TRUE(desc);
        EXPECT_EQ(desc->nFormat, c.nFormat);
        EXPECT_EQ(desc->unMiscFlags, c.unMiscFlags);
        EXPECT_EQ(desc->unBindFlags, c.unBindFlags);
        EXPECT_EQ(desc->nSampleCount, 4);
        EXPECT_EQ(desc->nArraySize, 1);
        EXPECT_EQ(desc->nMipLevels, 1);
        EXPECT_EQ(desc->nWidth, 640);
    }
    // An array of two gets no description at all, while an explicit array of one is accepted just
    // like 0.
    EXPECT_FALSE(ToOvrSwapChainDesc({640, 480, 29, vr::SwapTextureSetDesc_t::PackSamples(1, 2)}));
    EXPECT_TRUE(ToOvrSwapChainDesc({640, 480, 29, vr::SwapTextureSetDesc_t::PackSamples(1, 1)}));
}

} // namespace
