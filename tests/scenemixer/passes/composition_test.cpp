/*
 * Draws frames with the compositor's passes on a test rig and compares the pixels that come out
 * with colours worked out beforehand. A test starts the passes, submits a colour or an image for
 * the eyes, changes the rig's frame and eye settings, and composes. Those settings stay from one
 * composition to the next, so the later steps of a test build on the earlier ones. Some cases read
 * other outputs than the panel: mirror textures, the headset view, or the layers handed to a
 * driver that composes by itself. The font loader and the choice of the system layer's size are
 * checked without composing a frame.
 */
#include "passesfixture.h"
#include "scenemixer/passes/debugspritefont.h"
#include "scenemixer/passes/resourcefile.h"
#include "scenemixer/passes/systemlayertextures.h"
#include "tandril/internal/driverdirectinternal.h"
#include "vrcommon/images/png.h"
#include "vrcommon/overlays/sharedoverlay.h"

#include <gmock/gmock.h>

using namespace vr;
using namespace support;

namespace {

// A middle value, about 0.216 in linear light, at which blending encoded values by mistake would
// give clearly different results.
constexpr Rgba_t k_grey{128, 128, 128, 255};

TEST_F(Passes, FadesBackgroundAndGainsBlendInLinearLight) {
    using Rig_t = CCompositionRig;
    // Each row changes a fresh copy of the same grey frame. Taken as linear, a texel of 128 is
    // about 0.5 and is encoded as 188.
    const struct {
        const char* pchName;
        void (*Prepare)(Rig_t&);
        Rgba_t expected;
    } cases[] = {
        {"plain", [](Rig_t&) {}, k_grey},
        {"linear texels",
         [](Rig_t& rig) { rig.eyes[0].layer.eColorSpace = ColorSpace_Linear; },
         {188, 188, 188, 255}},
        {"scene fade",
         [](Rig_t& rig) {
             // Half red over grey: red is 0.5 + 0.5 x 0.216 = 0.608, encoded as 205, and the
             // others are 0.5 x 0.216 = 0.108, encoded as 92.
             rig.frame.sceneFade = {1, 0, 0, 0.5f};
         },
         {205, 92, 92, 255}},
        {"background",
         [](Rig_t& rig) {
             // The same mixture as the scene fade, but with blue from the background as the scene
             // becomes half visible.
             rig.frame.backgroundColor = {0, 0, 1, 1};
             rig.frame.flSceneVisibility = 0.5f;
         },
         {92, 92, 205, 255}},
        {"no scene",
         [](Rig_t& rig) {
             rig.frame.backgroundColor = {0, 0, 1, 1};
             rig.frame.sceneFade = {1, 0, 0, 1};
             // Nothing was submitted at this index, so there is no scene. The background shows,
             // and the opaque red scene fade must not cover it.
             rig.eyes[0].layer.textures.unIndex = 7;
         },
         k_blue},
        {"tracking lost",
         [](Rig_t& rig) {
             // The fade's colour must show in full here, although the scene's visibility is 0.
             rig.frame.eDisplayLockMode = EDisplayLockMode::TrackingLost;
             rig.frame.sceneFade = {1, 0, 0, 1};
             rig.frame.flSceneVisibility = 0;
         },
         k_red},
        {"view fade",
         [](Rig_t& rig) {
             // Both fades are opaque, so the result tells which one lies on top: the view's.
             rig.frame.sceneFade = {1, 0, 0, 1};
             rig.frame.viewFade = {0, 1, 0, 1};
         },
         k_green},
        {"fade of no number",
         [](Rig_t& rig) {
             // Not a number must count as no fade. Carried into the blend, it would spoil every
             // pixel.
             rig.frame.sceneFade = {NAN, NAN, NAN, NAN};
         },
         k_grey},
        {"gains",
         [](Rig_t& rig) {
             // Half of the grey's 0.216 is 0.108, encoded as 92, and the disabled green channel
             // goes to 0.
             rig.eyes[0].flBrightness = 0.5f;
             rig.eyes[0].channelsEnabled[1] = false;
         },
         {92, 0, 92, 255}},
        {"handle of nothing",
         [](Rig_t& rig) { rig.eyes[0].layer.textures.rulColor[0] = 0x7654321; }, k_black},
    };
    Rig().StartPasses();
    SubmitColors(k_grey, k_grey);
    // Copied after the submission, so the copy includes the submitted textures. Each row starts
    // from it, and no row inherits the changes of another.
    const auto [frame, eyes] = std::pair(Rig().frame, Rig().eyes);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pchName);
        Rig().frame = frame;
        Rig().eyes = eyes;
        row.Prepare(Rig());
        EXPECT_COLOR(AtCenter(Compose()), row.expected);
    }
}

TEST_F(Passes, ShowsTheTextureThatTheApplicationsGpuFinishedLast) {
    Rig().StartPasses();
    // The left eye takes these in order and the right eye in reverse, so a mix-up of eyes or of
    // indices shows in the colours, except at index 1, where both are green.
    const Rgba_t colors[] = {k_red, k_green, k_blue};
    for (uint32_t i = 0; i < 3; ++i)
        SubmitColors(colors[i], colors[2 - i], i);

    Rig().FinishOnGpu(0);
    // Goes forward, back to 0, and then to 5, which was never submitted and must lead to texture
    // 0.
    for (const uint32_t unFinished : {1u, 2u, 0u, 5u}) {
        // Recorded before the GPU reports its texture, so the choice has to be made when the frame
        // runs and not when it is recorded.
        Rig().Record();
        Rig().FinishOnGpu(unFinished);
        const Picture_t panel = Present();
        const uint32_t unShown = unFinished < 3 ? unFinished : 0;
        EXPECT_EQ(Composition().GetPresentedTextureIndex().unCurrentIndex, unShown);
        if (unFinished == unShown) {
            EXPECT_COLOR(AtCenter(panel, Eye_Left), colors[unShown]);
            EXPECT_COLOR(AtCenter(panel, Eye_Right), colors[2 - unShown]);
        }
    }
}

// The client library shares an application's 8-bit textures in their typed sRGB format, whose
// texels are encoded whatever the colour space says: the passes show them as they show the same
// texels in a typeless texture.
TEST_F(Passes, TypedSrgbTexturesShowAsTypelessOnes) {
    const struct {
        const char* pchName;
        HmdColor_t sceneFade;
        EColorSpace eColorSpace; ///< Of the typed texture.
    } cases[] = {
        {"as they come", {}, ColorSpace_Auto},
        {"under a fade", {1, 0, 0, 0.25f}, ColorSpace_Auto},
        {"said to be linear", {}, ColorSpace_Linear},
    };
    Rig().StartPasses();
    // Each channel runs from 0 to 252 in its own pattern, so a wrong decoding or a shift by a
    // texel would change many pixels.
    const Image_t gradient = Paint(64, 64, [](uint32_t x, uint32_t y) {
        return Rgba_t{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4), 255};
    });
    const auto ComposeWith = [&](bool bTypedSrgb, EColorSpace eColorSpace) {
        for (const EVREye eEye : k_bothEyes) {
            Rig().Submit(eEye, gradient, 0, bTypedSrgb);
            Rig().eyes[eEye].layer.eColorSpace = eColorSpace;
        }
        return Compose();
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pchName);
        Rig().frame.sceneFade = row.sceneFade;
        // The reference is always the typeless texture with the automatic colour space, under the
        // same fade.
        const Picture_t typeless = ComposeWith(false, ColorSpace_Auto);
        const Picture_t typed = ComposeWith(true, row.eColorSpace);
        // Two black pictures would be equal as well, so the comparison counts only if something
        // was drawn.
        ASSERT_NE(AtCenter(typeless), k_black);
        ASSERT_EQ(typed.pixels.size(), typeless.pixels.size());
        // Summed up so that a failure gives one message with the number of pixels, not one message
        // for each.
        size_t unDiffering = 0;
        for (size_t i = 0; i < typed.pixels.size(); ++i)
            unDiffering += typed.pixels[i] != typeless.pixels[i];
        EXPECT_EQ(unDiffering, 0u) << "of " << typed.pixels.size() << " pixels";
    }
}

TEST_F(Passes, BoundsCropAndFlipWithoutBleeding) {
    Rig().StartPasses();
    // The left half is red, and the right half is green above blue.
    Rig().Submit(Eye_Left, Paint(16, 16, [](uint32_t x, uint32_t y) {
                     return x < 8 ? k_red : y < 8 ? k_green : k_blue;
                 }));
    // The horizontal range keeps only the right half, and the vertical one runs from 1 to 0, which
    // turns it upside down: blue comes out on top.
    Rig().eyes[Eye_Left].layer.bounds = {0.5f, 1, 1, 0};
    const Picture_t panel = Compose();
    EXPECT_COLOR(panel.At(320, 100), k_blue);
    EXPECT_COLOR(panel.At(320, 620), k_green);
    // Red exists only in the half cut away, so any red on the panel was filtered in across the
    // edge of the crop.
    EXPECT_TRUE(std::ranges::none_of(panel.pixels, &Rgba_t::r));

    // The area asked for lies within the picture as shown. The crop is 8 x 16 texels, its upper
    // half is 8 x 8, and after the flip that part is blue.
    const auto upperHalf = Composition().GetTexture(Eye_Left, {0, 0, 1, 0.5f});
    ASSERT_TRUE(upperHalf);
    EXPECT_EQ(upperHalf->pixels, Paint(8, 8, [](auto...) { return k_blue; }).pixels);
    // Nothing was submitted for this eye, so there is no texture to return.
    EXPECT_FALSE(Composition().GetTexture(Eye_Right));
}

TEST_F(Passes, MuraImageScalesEachPixel) {
    Rig().StartPasses();
    SubmitColors(k_grey, k_grey);
    const HeadsetProperties headset;
    std::string sError;
    headset.Set(Prop_DisplayMCType_Int32, 2);
    EXPECT_FALSE(Composition().LoadMCImage({}, &sError));
    EXPECT_EQ(sError, "Unknown DisplayMCType '2' (supported: {0,1})");

    // One byte for each pixel, with both eyes side by side.
    std::vector<uint8_t> pixels(2 * k_unEyeWidth * k_unEyeHeight);
    // A row has two runs of the eye's width, so even runs are the left eye, all 255, and odd ones
    // the right eye, all 0.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i / k_unEyeWidth % 2 ? 0 : 255;
    headset.Set(Prop_DisplayMCType_Int32, 1);
    headset.Set(Prop_DisplayMCImageData_Binary, std::as_const(pixels));
    headset.Set(Prop_DisplayMCImageNumChannels_Int32, 1);
    headset.Set(Prop_DisplayMCImageWidth_Int32, int32_t{k_unEyeWidth});
    headset.Set(Prop_DisplayMCImageHeight_Int32, int32_t{k_unEyeHeight});
    // With the scale below, 255 gives (1 - 0.5) x 0.5 = 0.25 and 0 gives -0.25. The grey becomes
    // 128 x 1.25 = 160 on the left and 128 x 0.75 = 96 on the right.
    headset.Set(Prop_DisplayMCOffset_Float, -0.5f);
    headset.Set(Prop_DisplayMCScale_Float, 0.5f);
    // The width is still that of one eye, and the image has to cover the whole panel.
    EXPECT_FALSE(Composition().LoadMCImage({}, &sError));
    EXPECT_THAT(sError,
                testing::HasSubstr("640 720 does not match expected display resolution 1280 720"));

    headset.Set(Prop_DisplayMCImageWidth_Int32, int32_t{2 * k_unEyeWidth});
    ASSERT_TRUE(Composition().LoadMCImage({}));
    // The switch works for each eye alone: with it off, the loaded image leaves the grey as it
    // was.
    Rig().eyes[Eye_Right].bMuraCorrection = false;
    EXPECT_COLOR(AtCenter(Compose(), Eye_Right), k_grey);
    Rig().eyes[Eye_Right].bMuraCorrection = true;
    EXPECT_COLOR(AtCenter(Compose(), Eye_Left), {160, 160, 160, 255});
    EXPECT_COLOR(AtCenter(Compose(), Eye_Right), {96, 96, 96, 255});

    // With these edges the correction is absent in the middle of the eye and complete towards its
    // border, with a ramp between.
    ASSERT_TRUE(Composition().LoadMCImage({200, 440, 200, 520, 100, 540, 100, 620, true}));
    const Picture_t feathered = Compose();
    EXPECT_COLOR(AtCenter(feathered, Eye_Right), k_grey);
    // Row 150 is halfway between 100 and 200, so half the correction applies: 128 + 32 / 2 = 144.
    EXPECT_COLOR(feathered.At(320, 150), {144, 144, 144, 255});
    EXPECT_COLOR(feathered.At(1280 - 80, 360), {96, 96, 96, 255});
}

TEST_F(Passes, GhostCorrectionOverdrivesAChangeForOneFrame) {
    // Columns stand for the value shown before and rows for the one wanted. An entry of 128 means
    // no change, and the offset set below takes that 128 away again.
    const Image_t table = Paint(256, 256, [](int nShown, int nWanted) {
        const auto unValue = static_cast<uint8_t>(128 + (nWanted - nShown) / 4);
        return Rgba_t{unValue, unValue, unValue, 255};
    });
    const std::string sPath = TempPath("ghost.png");
    ASSERT_TRUE(WritePngFile(sPath, 256, 256, 4, table.pixels.data()));
    const HeadsetProperties headset;
    headset.Set(Prop_DisplayGCType_Int32, 1);
    headset.Set(Prop_DisplayGCImage_String, sPath);
    headset.Set(Prop_DisplayGCOffset_Float, -128 / 255.0f);
    Rig().StartPasses();

    // The panel was black before, so each channel is pushed by a quarter of its rise: 128 + 32 =
    // 160 and 64 + 16 = 80, while 0 stays.
    SubmitColors({128, 0, 64, 255}, k_grey);
    EXPECT_COLOR(AtCenter(Compose()), {160, 0, 80, 255});
    Rig().eyes[Eye_Left].flBlackClamp = 10 / 255.0f;
    // The same colours again need no push. The value remembered is the one wanted: remembering 160
    // would give 128 - 8 = 120. Only the clamp acts, lifting 0 to 10.
    EXPECT_COLOR(AtCenter(Compose()), {128, 10, 64, 255});
}

TEST_F(Passes, MirrorTexturesAndTheHeadsetViewAreDrawnForWhoeverWatches) {
    Rig().StartPasses();
    SubmitColors(k_red, k_green);
    const auto open = [&](SharedTextureHandle_t ulHandle) {
        return Read(
            COwnedTexture(Rig().renderer, Rig().renderer.ImportTextureFromSharedHandle(ulHandle)));
    };
    // Selects a view, composes a frame so that it is drawn, and reads the texture in the current
    // slot of the headset view's overlay.
    const auto viewHeadset = [&](EHeadsetViewMode eMode) {
        // The lock lasts only for this statement and is released before the frame is composed.
        Rig().compositorState.Lock()->systemHeadsetView = {eMode, 200, 100, 0, 0.1f, true};
        Compose();
        const auto state = Rig().systemLayerState.Lock();
        VROverlayHandle_t ulOverlay = 0;
        EXPECT_EQ(SharedOverlay_Find(*state, "system.HeadsetView", ulOverlay), VROverlayError_None);
        const SystemLayerOverlay_t& overlay = *state->GetOverlay(ulOverlay);
        return open(overlay.textureSlots[overlay.unCurrentTextureSlot].ulTexture);
    };
    // Stands for someone who has the right eye's mirror texture open, the one read at the end.
    Rig().compositorState.Lock()->mirrorTextureOpenCounts[Eye_Right] = 1;
    Rig().systemLayer.bMirrorOverlay = true;

    EXPECT_TRUE(viewHeadset(HeadsetViewMode_Left).IsAll(k_red));
    EXPECT_TRUE(viewHeadset(HeadsetViewMode_Right).IsAll(k_green));
    const Picture_t both = viewHeadset(HeadsetViewMode_Both);
    EXPECT_COLOR(both.At(95, 50), k_red);
    // Between the eyes the view blends in linear light: half red and half green are 0.5 each,
    // encoded as 188.
    EXPECT_TRUE(both.At(110, 50).IsNear({188, 188, 0, 255}, 8));
    EXPECT_COLOR(both.At(125, 50), k_green);
    EXPECT_TRUE(open(Composition().GetMirrorTextureHandle(Eye_Right)).IsAll(k_green));
}

/// Makes its swap sets on the rig's device.
struct ComposingDriver final : IVRDriverDirectInternal {
    explicit ComposingDriver(IVRRenderer& rigRenderer) : renderer(rigRenderer) {}

    void CreateSwapTextureSet(const SwapTextureSetDesc_t& desc, SwapTextureSet_t* pSet) override {
        // Fills three handles while sets are left and none after that, which is how the driver
        // reports a failure. The counter drops on every call, so a value of 1 lets the first set
        // succeed and the second fail.
        for (SharedTextureHandle_t& ulHandle :
             std::span(pSet->rulTextures, nSetsLeft-- > 0 ? 3 : 0)) {
            textures.push_back(MakeTexture(renderer, desc.unWidth, desc.unHeight,
                                           DescribeColorTarget("Swap", true)));
            ulHandle = renderer.GetTextureSharedHandle(textures.back());
        }
    }
    void DestroySwapTextureSet(SharedTextureHandle_t) override { ++nDestroyed; }
    void SubmitLayer(uint32_t unLayer, EVREye eEye, const DriverDirectEye_t& eye, double) override {
        // One eye is enough for the tests, and keeping only the right avoids overwriting its entry
        // with the left's.
        if (eEye == Eye_Right)
            rightLayers[unLayer] = eye.ulColorTexture;
    }
    bool GetNextSwapTextureSetIndex(uint32_t, uint32_t (&)[2]) override { return false; }
    void Present(SharedTextureHandle_t, uint32_t) override {}
    bool WaitForPresent() override { return true; }
    bool WaitForAcquire() override { return true; }
    void GetFrameTiming(DriverDirectFrameTiming_t*) override {}

    IVRRenderer& renderer;
    std::vector<COwnedTexture> textures;
    std::map<uint32_t, SharedTextureHandle_t> rightLayers;
    int nSetsLeft = 1;
    int nDestroyed = 0;
};

TEST_F(Passes, ADriverThatComposesGetsTheFadesAsALayer) {
    ComposingDriver driver(Rig().renderer);
    Rig().StartPasses({.pDriverDirect = &driver});
    // Only the first of the two sets can be made. The call must fail and give back the set it
    // already had, so one is destroyed.
    EXPECT_EQ(Composition().RefreshDriverDirectResolveTextures(),
              VRInitError_Compositor_CreateDriverDirectModeResolveTextures);
    EXPECT_EQ(driver.nDestroyed, 1);
    driver.nSetsLeft = 2;
    ASSERT_EQ(Composition().RefreshDriverDirectResolveTextures(), VRInitError_None);
    // The right eye gets index 2, the last of its three textures. Its set is made last, so that
    // texture is the last one in the driver's list.
    Composition().SetCurrentResolveIndices({0, 2});
    const SharedTextureHandle_t ulResolve =
        Rig().renderer.GetTextureSharedHandle(driver.textures.back());
    // The list is cleared first, so that a layer from an earlier frame cannot pass for one of this
    // frame.
    const auto getLayers = [&] {
        driver.rightLayers.clear();
        Compose();
        return driver.rightLayers;
    };
    using Layers = decltype(driver.rightLayers);

    Rig().frame.backgroundColor = {0, 0, 1, 1};
    // Without a scene, the background is drawn into the resolve texture, and that goes out as the
    // only layer.
    EXPECT_EQ(getLayers(), (Layers{{0, ulResolve}}));
    EXPECT_TRUE(Read(driver.textures.back()).IsAll(k_blue));

    SubmitColors(k_red, k_green);
    const SharedTextureHandle_t ulScene = Rig().eyes[Eye_Right].layer.GetColorTexture();
    // With no fade to draw, the application's own texture is handed over directly.
    EXPECT_EQ(getLayers(), (Layers{{0, ulScene}}));

    Rig().frame.viewFade = {1, 0, 0, 0.5f};
    EXPECT_EQ(getLayers(), (Layers{{0, ulScene}, {1, ulResolve}}));
    // The fade's colour is already multiplied by its alpha: red is 0.5 in linear light, encoded as
    // 188, and the alpha of 0.5 is 128.
    EXPECT_TRUE(Read(driver.textures.back()).IsAll({188, 0, 0, 128}, 1));
    // The passes hold a pointer to the driver, a local of this test, so they have to go before it
    // does.
    Rig().pPasses.reset();
}

TEST_F(Passes, DebugTextStandsBeforeBothEyes) {
    Rig().StartPasses();
    SubmitColors(k_blue, k_blue);
    Compose();
    Composition().DrawDebugText("T\nT");
    // The text is drawn after the composition, so the back buffer has to be read again.
    const Picture_t panel = Read(Rig().backBuffer);
    // The two left edges are 640 pixels apart, one eye's width, and the two lines of text are 20
    // pixels apart.
    for (const uint32_t unLeft : {160u, 800u}) {
        for (const uint32_t unTop : {252u, 272u}) {
            EXPECT_COLOR(panel.At(unLeft + 2, unTop + 1), k_white);
            EXPECT_COLOR(panel.At(unLeft + 2, unTop + 3), k_black);
            // Below the letter's black the scene's blue is back, so the text does not cover more
            // than its own surroundings.
            EXPECT_COLOR(panel.At(unLeft + 2, unTop + 12), k_blue);
        }
    }
}

TEST_F(Passes, DamagedFontsAreRefused) {
    using File_t = std::vector<uint8_t>;
    const File_t good = ReadResourceFile(SpriteFontFile::k_szDebugFont);
    // The sheet's header follows 12 bytes and a table of 95 glyphs.
    constexpr size_t k_unSheetAt = 12 + 95 * sizeof(SpriteFontFile::Glyph_t);
    const std::pair<const char*, void (*)(File_t&)> damages[] = {
        {"magic", [](File_t& file) { file[0] = 'x'; }},
        {"glyph count", [](File_t& file) { file[11] = 0xFF; }},
        {"longer", [](File_t& file) { file.push_back(0); }},
        {"cut in the sheet", [](File_t& file) { file.resize(k_unSheetAt + 5); }},
        {"higher than its blocks",
         [](File_t& file) {
             // Only the height changes while the blocks stay as they are, so the two no longer
             // agree.
             file[k_unSheetAt + offsetof(SpriteFontFile::Sheet_t, unHeight) + 1] = 1;
         }},
    };
    CDebugSpriteFont font;
    for (const auto& [pchName, Damage] : damages) {
        // A good font is loaded before each damaged one, so the check at the end shows that a
        // failed load also drops the font held before.
        ASSERT_TRUE(font.Load(Rig().renderer, good));
        // A character that the font lacks is shown as a question mark.
        EXPECT_EQ(font.FindGlyph(0xE9), font.FindGlyph('?'));
        File_t file = good;
        Damage(file);
        EXPECT_FALSE(font.Load(Rig().renderer, file)) << pchName;
        EXPECT_FALSE(font.FindGlyph('?'));
    }
}

TEST_F(Passes, SystemLayerSizeFollowsScaleOverridesAndLimit) {
    // Scaled to 250 x 200, which is raised to the minimum of 512 each way.
    EXPECT_EQ(ChooseSystemLayerSize({1000, 800}, 0.25f), (SystemLayerSize_t{512, 512}));
    // A scale of 0 leaves the size unscaled and free of that minimum. The width goes down to a
    // multiple of 4, from 302 to 300.
    EXPECT_EQ(ChooseSystemLayerSize({302, 200}, 0), (SystemLayerSize_t{300, 200}));
    EXPECT_EQ(ChooseSystemLayerSize({5000, 5000}, 1), (SystemLayerSize_t{4096, 4096}));
    // Set after the plain cases, which these settings would change.
    vr_internal::VRSettings()->SetInt32("lumetra", "systemLayerWidth", 5000);
    vr_internal::VRSettings()->SetInt32("lumetra", "maxRecommendedResolution", 2048);
    // The width becomes 5000 and the height stays 2000. Brought down to the limit of 2048, the
    // height shrinks in proportion to 819.2, and then to 816 as a multiple of 4.
    EXPECT_EQ(ChooseSystemLayerSize({3000, 2000}, 1), (SystemLayerSize_t{2048, 816}));
}

} // namespace
