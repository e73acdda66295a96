/*
 * Draws the downsample and resolve passes over small textures and compares the pixels read back.
 * Both passes take the source bounds by pointer and, when they draw, overwrite them with the part
 * of the target that they filled, so one pass can feed the next. The return value tells whether
 * the pass applied: resolving wants an output of the size of the source region, downsampling a
 * smaller one. Tests of what both APIs share run on each, the others on D3D11 alone.
 */
#include "rendererfixture.h"

#include "vrcommon/vrrenderer/passes/downsamplerenderer.h"
#include "vrcommon/vrrenderer/passes/msaaresolverenderer.h"

#include <gmock/gmock.h>

namespace {

using Bounds = vr::VRTextureBounds_t;
using testing::AnyOf;
using testing::Each;
using testing::ElementsAre;

/// The passes leave alpha as it was.
constexpr Pixel_t Grey(uint8_t unValue) {
    return {unValue, unValue, unValue, 0};
}

TEST_P(EitherRenderer, DownsampleAveragesTheRegionIntoTheCorner) {
    // The right half has blocks of 4 x 4 with one bright column each; the left half must not show.
    Pixels pixels(8 * 8, k_red);
    // The bright column is a quarter of each block, so the upper block averages 240 / 4 = 60 and
    // the lower one 80 / 4 = 20.
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 8 >= 4)
            pixels[i] = Grey(i % 8 != 4 ? 0 : i < 32 ? 240 : 80);
    }
    const auto source = CreateTexture(8, 8, {}, pixels);
    const auto target = CreateTarget(2, 2);
    CDownsampleRenderer pass;
    ASSERT_TRUE(pass.Init(m_renderer));

    // The bounds pick the right half with top and bottom swapped, so 20 comes out above 60. The
    // output of 1 x 2 fills only the left column of the target, which the bounds then report as 0
    // to 0.5.
    Bounds flipped{0.5f, 1, 1, 0};
    ASSERT_TRUE(
        pass.Draw(&flipped, {8, 8}, {2, 2}, {1, 2}, {.pTexture = source}, {.pTexture = target}));
    EXPECT_EQ(flipped, (Bounds{0, 0, 0.5f, 1}));
    EXPECT_THAT(Read(target), ElementsAre(Grey(20), k_clear, Grey(60), k_clear));
}

TEST_P(EitherRenderer, DownsampleKeepsBrightnessBetweenSrgbAndPlainFormats) {
    CDownsampleRenderer pass;
    ASSERT_TRUE(pass.Init(m_renderer));
    // The stored byte must survive each pairing. Converting on one side only would turn 128 into
    // about 188 or 55.
    for (const auto& [eFrom, eTo] : {std::pair{TextureFormat_R8G8B8A8, TextureFormat_R8G8B8A8_SRGB},
                                     {TextureFormat_R8G8B8A8_SRGB, TextureFormat_R8G8B8A8_SRGB},
                                     {TextureFormat_R8G8B8A8, TextureFormat_R8G8B8A8}}) {
        constexpr TextureFlags_t k_typed{.bTypedFormat = true};
        const auto source = CreateTexture(2, 2, {eFrom, 1, 1, 1, k_typed}, Pixels(4, Grey(128)));
        const auto target = CreateTarget(1, 1, {eTo, 1, 1, 1, k_typed});
        ASSERT_TRUE(pass.Draw(nullptr, {2, 2}, {1, 1}, {1, 1}, {GetImportable(source)},
                              {GetImportable(target)}));
        EXPECT_THAT(Read(target), ElementsAre(Grey(128))) << eFrom << " to " << eTo;
    }
}

TEST_P(EitherRenderer, ResolvePassCropsAndFlips) {
    const auto source = DrawMultisampledTriangle(4, TextureFormat_R8G8B8A8);
    const auto target = CreateTarget(2, 4);
    CMsaaResolveRenderer pass;
    ASSERT_TRUE(pass.Init(m_renderer));

    // The region is the upper right 2 x 2 pixels, mirrored. Its rows are white, half and half,
    // black in the source, and half, white and black, half once mirrored. They fill the upper half
    // of the target, hence the new bounds.
    Bounds bounds{1, 0, 0.5f, 0.5f};
    ASSERT_TRUE(
        pass.Draw(&bounds, {4, 4}, {2, 4}, GetImportable(source), GetImportable(target), 4));
    EXPECT_EQ(bounds, (Bounds{0, 0, 1, 0.5f}));
    // Two of four samples are white, which makes 127.5 and may round either way.
    const auto half = AnyOf(Grey(127), Grey(128));
    EXPECT_THAT(Read(target), ElementsAre(half, Grey(255), Grey(0), half, //
                                          k_clear, k_clear, k_clear, k_clear));
}

TEST_F(D3D11Renderer, ResolveThenDownsampleKeepsBrightness) {
    CMsaaResolveRenderer resolve;
    CDownsampleRenderer downsample;
    ASSERT_TRUE(resolve.Init(m_renderer) && downsample.Init(m_renderer));
    // The resolve texture is larger than the 4 x 4 source, so the resolved image takes up only a
    // quarter of it. The downsample must follow the returned bounds, or it would mix in the rest.
    resolve.EnsureResolveTexture({8, 8});

    // Clearing an sRGB target takes a linear value: 0.2158605 is what is stored there as 128.
    for (const auto& [eFormat, flStoredAs128] : {std::pair{TextureFormat_R8G8B8A8, 128 / 255.0f},
                                                 {TextureFormat_R8G8B8A8_SRGB, 0.2158605f}}) {
        const auto source = CreateTarget(4, 4, {eFormat, 4, 1, 1, {.bTypedFormat = true}});
        m_renderer.ClearTexture(source, Color{flStoredAs128, flStoredAs128, flStoredAs128}.data());
        const auto target = CreateTarget(2, 2);

        Bounds bounds = vr::k_fullTextureBounds;
        // Without a target, the pass draws into its own resolve texture.
        ASSERT_TRUE(resolve.Draw(&bounds, {4, 4}, {4, 4}, GetImportable(source), nullptr, 4));
        EXPECT_EQ(bounds, (Bounds{0, 0, 0.5f, 0.5f}));
        ASSERT_TRUE(downsample.Draw(&bounds, resolve.GetResolveTextureSize(), {2, 2}, {2, 2},
                                    {.pTexture = resolve.GetResolveTexture()},
                                    {GetImportable(target)}));
        EXPECT_THAT(Read(target), Each(Grey(128))) << eFormat;
    }
}

TEST_F(D3D11Renderer, PassesTellWhetherTheyWouldDraw) {
    CMsaaResolveRenderer resolve;
    CDownsampleRenderer downsample;
    // Before Init, a pass refuses to draw.
    EXPECT_FALSE(resolve.Draw(nullptr, {4, 4}, {4, 4}, nullptr, nullptr, 4));
    ASSERT_TRUE(resolve.Init(m_renderer) && downsample.Init(m_renderer));

    const struct {
        Bounds bounds;
        TextureSize_t output;
        bool bResolves, bDownsamples;
    } cases[] = {
        {{0, 0, 1, 1}, {100, 50}, true, false},   {{0, 0, 1, 1}, {100, 49}, false, true},
        {{1, 1, 0.5f, 0}, {50, 50}, true, false}, {{0, 0, 1, 1}, {101, 10}, false, false},
        {{0, 0, 1, 1}, {0, 0}, false, false},     {{0, 0, NAN, 1}, {100, 50}, false, true},
    };
    // Each case is copied, since Draw writes to the bounds; the second pass gets them as the first
    // has left them.
    for (auto test : cases) {
        EXPECT_EQ(resolve.Draw(&test.bounds, {100, 50}, test.output, nullptr, nullptr, 4),
                  test.bResolves);
        EXPECT_EQ(downsample.Draw(&test.bounds, {100, 50}, {100, 100}, test.output, {}, {}),
                  test.bDownsamples);
    }
}

TEST_F(D3D11Renderer, PassesRefuseASourceThatShadersCannotRead) {
    // Bound as a render target only, so no shader can read it.
    const auto pSource = m_pDevice->CreateTexture({.unWidth = 4,
                                                   .unHeight = 4,
                                                   .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                                   .unBindFlags = gpu::Bind_RenderTarget});
    const auto target = CreateTarget(2, 2);
    CDownsampleRenderer pass;
    ASSERT_TRUE(pass.Init(m_renderer));

    Bounds bounds{0, 1, 1, 0};
    // More tries than the 50 messages that may be logged; each must still fail and leave the
    // bounds alone.
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(
            pass.Draw(&bounds, {4, 4}, {2, 2}, {2, 2}, {pSource.Get()}, {.pTexture = target}));
    EXPECT_EQ(bounds, (Bounds{0, 1, 1, 0}));
    const std::string sLog = m_log.Text();
    static size_t s_unLines = 0; // the limit is for the process, and the test may be repeated
    for (size_t i = 0; (i = sLog.find("D3D11_BIND_SHADER_RESOURCE", i + 1)) != sLog.npos;)
        ++s_unLines;
    EXPECT_EQ(s_unLines, 50u);
}

} // namespace
