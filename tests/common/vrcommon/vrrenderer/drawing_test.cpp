/*
 * Runs the same drawing tests on both renderers, Direct3D 11 and Vulkan, so that each must produce
 * the same pixels. A test binds a target, describes a draw or dispatch as a difference from the
 * fixture's defaults, and compares what it reads back. Colours are picked so that the result can
 * be worked out by hand and a skipped or misplaced step shows. Later tests cover what both must
 * refuse, how they survive a shader reload and how they fail to start.
 */
#include "rendererfixture.h"

#include <gmock/gmock.h>

namespace {

using testing::AnyOf;
using testing::Each;
using testing::ElementsAre;

// Listed row by row from the top, so a flipped or mirrored picture cannot pass for an upright one.
const Pixels k_fourColors = {k_red, k_green, k_blue, k_white};

TEST_P(EitherRenderer, DrawsATextureUprightIntoTheViewport) {
    const auto image = CreateTexture(2, 2, {}, k_fourColors);
    const auto target = CreateTarget(3, 3);
    m_renderer.ClearTexture(target, ToColor({9, 9, 9, 9}).data());
    // The viewport starts at (1, 1) and is 2 by 2, so the first row and the first column must keep
    // the clear colour.
    m_renderer.SetRenderTarget(target, nullptr, {1, 1, 2, 2});
    Draw({.pTexture = image});

    constexpr Pixel_t k_rest{9, 9, 9, 9};
    EXPECT_THAT(Read(target), ElementsAre(k_rest, k_rest, k_rest, //
                                          k_rest, k_red, k_green, //
                                          k_rest, k_blue, k_white));
}

TEST_P(EitherRenderer, BlendsMasksAndCulls) {
    constexpr Pixel_t k_under{0, 100, 200, 255};
    constexpr Pixel_t k_over{250, 0, 100, 51};
    // The source alpha is 51 of 255, or 0.2. In the first case red is 250 * 0.2 = 50 and blue is
    // 100 * 0.2 + 200 * 0.8 = 180, while alpha is simply the source's 51, as no alpha factors are
    // given. In the second case blue would be 300 and stops at 255. In the third the target's
    // alpha of 255 makes the factors 0 and 1, so its colour stays.
    const struct {
        BlendDesc blend;
        RasterizerDesc rasterizer;
        Pixel_t expected;
    } cases[] = {
        {{true, BlendFactor_SrcAlpha, BlendFactor_InvSrcAlpha}, {}, {50, 80, 180, 51}},
        {{true, BlendFactor_One, BlendFactor_One, BlendFactor_Zero, BlendFactor_One},
         {},
         {250, 100, 255, 255}},
        {{true, BlendFactor_InvDstAlpha, BlendFactor_DstAlpha}, {}, {0, 100, 200, 51}},
        {{.eWriteMask = ColorWriteMask_RGB}, {}, {250, 0, 100, 255}},
        {{.eWriteMask = ColorWriteMask_B}, {}, {0, 100, 100, 255}},
        {{.eWriteMask = ColorWriteMask_None}, {}, k_under},
        {{}, {CullMode_Back}, k_over},
        {{}, {CullMode_Front}, k_under},
        {{}, {CullMode_Back, FrontFace_CounterClockwise}, k_under},
    };
    const auto target = CreateTarget(2, 2);
    Bind(target);
    for (const auto& test : cases) {
        // Each case starts from the same background, since the draw before it has changed the
        // target.
        m_renderer.ClearTexture(target, ToColor(k_under).data());
        Draw({.tint = ToColor(k_over), .blend = test.blend, .rasterizer = test.rasterizer});
        EXPECT_THAT(Read(target), Each(test.expected)) << "case " << &test - cases;
    }
}

TEST_P(EitherRenderer, TestsDepthInEveryDepthFormat) {
    for (const ETextureFormat eFormat : {TextureFormat_D16, TextureFormat_D24S8,
                                         TextureFormat_D32_Float, TextureFormat_D32_Float_S8}) {
        SCOPED_TRACE(eFormat);
        const auto target = CreateTarget(1, 1);
        const auto depth = CreateTexture(1, 1, {eFormat, 1, 1, 1, {.bDepthStencil = true}});
        const auto drawAt = [&](float flDepth, Pixel_t color, bool bWrite = true) {
            Draw({.tint = ToColor(color), .flDepth = flDepth, .depthStencil = {true, bWrite}});
        };
        m_renderer.ClearTexture(depth, nullptr);
        Bind(target, depth);

        // Red sets the depth to 0.5, so green at 0.75 lies behind it and is dropped.
        drawAt(0.5f, k_red);
        drawAt(0.75f, k_green);
        EXPECT_THAT(Read(target), ElementsAre(k_red));
        // Green passes at 0.25 but leaves the stored depth at 0.5. Blue at 0.5 then shows that
        // nothing was written and that an equal depth passes.
        drawAt(0.25f, k_green, false);
        drawAt(0.5f, k_blue);
        EXPECT_THAT(Read(target), ElementsAre(k_blue));
        // Clearing without a value resets the depth to far, so that 0.75, refused before, now
        // passes.
        m_renderer.ClearTexture(depth, nullptr);
        drawAt(0.75f, k_white);
        EXPECT_THAT(Read(target), ElementsAre(k_white));
    }
}

TEST_P(EitherRenderer, EncodesAndDecodesSrgb) {
    const auto srgb = CreateTarget(1, 1, {TextureFormat_R8G8B8A8_SRGB});
    const auto linear = CreateTarget(1, 1, {TextureFormat_B8G8R8A8});
    Bind(srgb);
    // Linear 0.2158605 is stored as 128 in the sRGB target. Sampling decodes it again, and the
    // linear target gets 0.2158605 * 255 = 55.
    Draw({.tint = {0.2158605f, 1, 0, 1}});
    Bind(linear);
    Draw({.pTexture = srgb});

    EXPECT_THAT(Read(srgb), ElementsAre(Pixel_t{128, 255, 0, 255}));
    // The bytes are read as they lie in memory, so in this format blue comes first and the 55 of
    // red is third.
    EXPECT_THAT(Read(linear), ElementsAre(Pixel_t{0, 255, 55, 255}));
}

TEST_P(EitherRenderer, DrawsIntoAndReadsFromArraySlices) {
    const auto array = CreateTarget(2, 2, {.unArraySize = 3});
    const COwnedTexture slices[] = {GetSlice(array, 0), GetSlice(array, 1), GetSlice(array, 2)};
    m_renderer.UpdateTexture(array, k_fourColors.data(), 2);
    Bind(slices[1]);
    // Reads one slice while drawing into another of the same texture, so the two must be tracked
    // separately. The magenta tint leaves red and blue as they are, turns green black and white
    // magenta.
    Draw({.pTexture = slices[2], .tint = ToColor({255, 0, 255, 255})});

    EXPECT_THAT(Read(slices[0]), Each(k_clear));
    EXPECT_THAT(Read(slices[1]),
                ElementsAre(k_red, Pixel_t{0, 0, 0, 255}, k_blue, Pixel_t{255, 0, 255, 255}));
    EXPECT_EQ(Read(slices[2]), k_fourColors);
}

TEST_P(EitherRenderer, LikeTargetsEachGetTheirOwnDraw) {
    const auto first = CreateTarget(2, 2);
    for (const Pixel_t color : {k_green, k_blue}) {
        // This target dies at the end of each turn, and its successor, equal in size and format,
        // may get the same address. Anything remembered for the old one must not be used for the
        // new.
        const auto second = CreateTarget(2, 2);
        Bind(first);
        Draw({.tint = ToColor(k_red)});
        Bind(second);
        Draw({.tint = ToColor(color)});
        EXPECT_THAT(Read(first), Each(k_red));
        EXPECT_THAT(Read(second), Each(color));
    }
}

TEST_P(EitherRenderer, OrdersDrawsThatHaveNoUploadBetweenThem) {
    const auto first = CreateTarget(1, 1);
    const auto second = CreateTarget(1, 1);
    DrawDesc add = Describe({.tint = {0.2f}, .blend = {true, BlendFactor_One, BlendFactor_One}});
    Bind(first);
    // Five additive draws of 0.2 bring red to 1.0.
    for (int i = 0; i < 5; ++i)
        m_renderer.Draw(add);
    add.pTextures[2] = first;
    // Sampling the finished sum gives 0.2 * 1.0, or 51. If only three of the five draws were
    // visible it would be 0.2 * 0.6, or 31.
    Bind(second);
    m_renderer.Draw(add);
    // Comes after the draw that samples this texture, so it must not empty it before that draw has
    // run.
    m_renderer.ClearTexture(first, nullptr, true);
    EXPECT_THAT(Read(second), ElementsAre(Pixel_t{51, 0, 0, 0}));
}

TEST_P(EitherRenderer, BuildsAMipChainLevelByLevel) {
    Pixels pixels(8 * 4, Pixel_t{40, 80, 0, 255});
    // Only the first row differs, so averaging rows must show in the top row of level 1 and
    // nowhere else in it.
    std::fill_n(pixels.begin(), 8, Pixel_t{200, 80, 160, 255});
    const auto chain =
        CreateTexture(8, 4, {.unMipLevels = 4, .flags = {.bRenderable = true}}, pixels);
    const COwnedSampler bilinear(m_renderer, m_renderer.CreateSampler({}));

    std::vector<COwnedTexture> levels;
    for (uint32_t unLevel = 0; unLevel < 4; ++unLevel) {
        levels.emplace_back(m_renderer, m_renderer.GetTextureLOD(chain, unLevel));
        if (unLevel == 0)
            continue;
        Bind(levels[unLevel]);
        DrawDesc desc = Describe({.pTexture = levels[unLevel - 1]});
        // Each target pixel is sampled where four source texels meet, so bilinear filtering gives
        // their average.
        desc.pSamplers.back() = bilinear;
        m_renderer.Draw(desc);
    }

    // Indices 3 and 4 are the end of the first row and the start of the second. Red is (200 + 40)
    // / 2 = 120 in the first; one level further the two rows mix to (120 + 40) / 2 = 80.
    EXPECT_EQ(Read(levels[1])[3], (Pixel_t{120, 80, 80, 255}));
    EXPECT_EQ(Read(levels[1])[4], (Pixel_t{40, 80, 0, 255}));
    EXPECT_THAT(Read(levels[3]), ElementsAre(Pixel_t{80, 80, 40, 255}));
    // The chain has levels 0 to 3, and one past the end gives null.
    EXPECT_EQ(m_renderer.GetTextureLOD(chain, 4), nullptr);
    // The chain must outlive the views of its levels, and drawing the lower levels must have left
    // level 0 alone.
    levels.clear();
    EXPECT_EQ(Read(chain), pixels);
}

TEST_P(EitherRenderer, ResolvesFourSamples) {
    const auto multisampled = DrawMultisampledTriangle(2, TextureFormat_R8G8B8A8);
    const auto array = CreateTarget(2, 2, {.unArraySize = 2});
    m_renderer.ResolveTexture(multisampled, array, 1);

    // On the triangle's edge two of four samples are white, which makes 127.5, and a GPU may round
    // that either way.
    const auto half = AnyOf(Pixel_t{127, 127, 127, 127}, Pixel_t{128, 128, 128, 128});
    EXPECT_THAT(Read(GetSlice(array, 1)), ElementsAre(k_white, half, half, k_clear));
    EXPECT_THAT(Read(array), Each(k_clear));
}

TEST_P(EitherRenderer, TakesIndicesOfEitherWidth) {
    constexpr uint16_t k_topLeft[] = {0, 1, 2};
    constexpr uint32_t k_bottomRight[] = {2, 1, 3};
    const auto target = CreateTarget(2, 2);
    Bind(target);
    COwnedIndexBuffer indices;
    const auto draw = [&](const auto& list, Pixel_t color) {
        // The first list takes 6 bytes and the second 12, so the same buffer has to grow between
        // the two draws.
        m_renderer.ResizeIndexBuffer(indices.Slot(m_renderer), sizeof(list));
        m_renderer.UpdateIndexBuffer(indices, list);
        DrawDesc desc = Describe({.tint = ToColor(color)});
        desc.ePrimitiveTopology = PrimitiveTopology_TriangleList;
        desc.pIndexBuffer = indices;
        desc.unCount = 3;
        desc.b32BitIndices = sizeof(list[0]) == 4;
        // The 32-bit draw also does without a vertex buffer, so the corners have to come from the
        // index alone.
        if (desc.b32BitIndices)
            desc.pVertexBuffer = nullptr;
        m_renderer.Draw(desc);
    };
    draw(k_topLeft, k_red);
    draw(k_bottomRight, k_green);

    // Only the two outer corners are checked, because the other two pixels lie on the edge that
    // both triangles share.
    const Pixels pixels = Read(target);
    EXPECT_EQ(pixels.front(), k_red);
    EXPECT_EQ(pixels.back(), k_green);
}

TEST_P(EitherRenderer, DispatchesTheGroupsThatItIsGiven) {
    const auto target = CreateTarget(20, 3, {.flags = {.bUnorderedAccess = true}});
    const auto image = CreateTexture(1, 1, {}, {{0, 0, 0, 77}});
    const COwnedSampler sampler(m_renderer, m_renderer.CreateSampler({}));
    const COwnedConstantBuffer constants(m_renderer,
                                         m_renderer.CreateConstantBuffer(sizeof(Color)));
    const auto dispatch = [&](uint32_t unColumns, uint32_t unRows, uint8_t unBlue) {
        // The second dispatch changes the constants right after the first was issued. The first
        // must still see its own blue of 10, or the whole block would turn out 20.
        m_renderer.UpdateConstantBuffer(constants, ToColor({0, 0, unBlue, 0}).data());
        DispatchDesc desc{
            .eComputeShader = CS_MotionvectorCost, .unGroupsX = unColumns, .unGroupsY = unRows};
        desc.pConstantBuffers[4] = constants;
        desc.pTextures[1] = image;
        desc.pSamplers[1] = sampler;
        desc.pUAVTextures[1] = target;
        m_renderer.Dispatch(desc, "pattern");
    };
    m_renderer.ClearTexture(target, ToColor(k_red).data());
    dispatch(19, 2, 10);
    dispatch(1, 1, 20);

    // Each group writes one pixel: its column, its row, the blue from the constants and the alpha
    // of 77 from the image. 19 by 2 groups leave the last column and the last row red, and the
    // second dispatch replaces just the first pixel.
    Pixels expected(20 * 3, k_red);
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 19; ++x)
            expected[y * 20 + x] = {x, y, uint8_t(x + y == 0 ? 20 : 10), 77};
    }
    EXPECT_EQ(Read(target), expected);
}

TEST_P(EitherRenderer, MovesEveryByteOfATextureWhateverItsFormat) {
    // The sizes are for 12 by 4 pixels. BC2 stores blocks of 4 by 4 in 16 bytes, so one row of 3
    // blocks makes 48.
    const std::pair<ETextureFormat, size_t> formats[] = {
        {TextureFormat_R8, 12 * 4},
        {TextureFormat_R8G8, 12 * 4 * 2},
        {TextureFormat_R10G10B10A2, 12 * 4 * 4},
        {TextureFormat_R16G16B16A16_SInt, 12 * 4 * 8},
        {TextureFormat_R32G32B32A32_Float, 12 * 4 * 16},
        {TextureFormat_BC2, 3 * 16},
    };
    for (const auto& [eFormat, unSize] : formats) {
        std::vector<uint8_t> bytes(unSize);
        // None of the row lengths is a multiple of 61, so neighbouring rows start with different
        // bytes and a wrong row pitch shows.
        std::ranges::generate(bytes, [n = 0]() mutable { return n++ % 61; });
        const auto texture = CreateTexture(12, 4, {eFormat});
        ASSERT_TRUE(texture) << eFormat;
        m_renderer.UpdateTexture(texture, bytes.data());
        EXPECT_EQ(ReadBytes(texture, unSize), bytes) << eFormat;
    }
}

TEST_P(EitherRenderer, KnowsWhichTexturesAShaderMustDecode) {
    // An sRGB format is decoded by the hardware when sampled, so the shader must not do it again
    // even if the colour space says gamma. Without a stated colour space, 8-bit values count as
    // gamma-encoded and floats as linear.
    const struct {
        ETextureFormat eFormat;
        bool bAuto, bGamma;
    } cases[] = {{TextureFormat_R8G8B8A8, true, true},
                 {TextureFormat_B8G8R8A8_SRGB, false, false},
                 {TextureFormat_R16G16B16A16_Float, false, true}};
    for (const auto& [eFormat, bAuto, bGamma] : cases) {
        const auto texture = CreateTexture(1, 1, {eFormat});
        EXPECT_EQ(m_renderer.TextureRequiresGammaConversion(texture, vr::ColorSpace_Auto), bAuto);
        EXPECT_EQ(m_renderer.TextureRequiresGammaConversion(texture, vr::ColorSpace_Gamma), bGamma);
        EXPECT_FALSE(m_renderer.TextureRequiresGammaConversion(texture, vr::ColorSpace_Linear));
    }
}

TEST_P(EitherRenderer, RefusesWhatCannotBeMadeOrDoesNotFit) {
    EXPECT_FALSE(CreateTexture(0, 4));
    EXPECT_FALSE(CreateTexture(1 << 20, 1));
    // A 4 by 4 texture has three levels at most: 4, 2 and 1.
    EXPECT_FALSE(CreateTexture(4, 4, {.unMipLevels = 4}));
    EXPECT_TRUE(m_log.Contains(m_pVulkan ? "Unable to create VkImage" : "Failed CreateTexture2D"));
    EXPECT_EQ(m_renderer.CreateIndexBuffer(0), nullptr);
    EXPECT_EQ(m_renderer.ImportTextureFromSharedHandle(12345), nullptr);

    const COwnedVertexBuffer vertices(m_renderer, m_renderer.CreateVertexBuffer(8));
    // A colour does not fit into 8 bytes, so the update must be refused and logged instead of
    // writing past the end.
    m_renderer.UpdateVertexBuffer(vertices, Color{}.data(), sizeof(Color));
    EXPECT_TRUE(m_log.Contains("unSizeInBytes <= pVertexBuffer"));

    const auto target = CreateTarget(1, 1, {.unSampleCount = 64});
    ASSERT_TRUE(target);
    // Too many samples are no reason to refuse: the texture is made with fewer, and its createInfo
    // tells how many it really has.
    EXPECT_LT(target->createInfo.unSampleCount, 64u);
    WaitForGpu();
}

TEST_P(EitherRenderer, DrawsAgainAfterItsShadersAreReloaded) {
    const auto target = CreateTarget(1, 1);
    Bind(target);
    Draw({.tint = ToColor(k_red)});
    m_renderer.ReloadShaders();
    Draw({.tint = ToColor(k_blue), .blend = {true, BlendFactor_One, BlendFactor_One}});
    // Red from before the reload and blue from after it add up to magenta, so neither draw may be
    // lost.
    EXPECT_THAT(Read(target), ElementsAre(Pixel_t{255, 0, 255, 255}));
}

TEST_P(EitherRenderer, FailsToStartOnAShaderThatIsTooLarge) {
    // Only the reported size is false, and for this one shader. A renderer of the test's own is
    // then started with it, which must fail as a whole and name the shader in the log.
    m_shaders.falseSizes["panel_mask_ps"] = 200000;
    if (m_pVulkan)
        EXPECT_FALSE(CVulkanVRRenderer().Init({m_application->GetQueue(), &m_shaders}));
    else
        EXPECT_FALSE(CD3D11VRRenderer().Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                             &m_shaders));
    EXPECT_THAT(m_log.Text(),
                testing::ContainsRegex("Failed to load pixel shader .*panel_mask_ps.*size=200000"));
}

} // namespace
