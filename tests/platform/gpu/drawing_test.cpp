/*
 * Draws small pictures through the device and its context, reads the targets back and compares
 * them with colours worked out by hand. The usual path is Begin, which binds a target on
 * m_pContext, then Draw or raw context calls, then ReadPicture or ReadBytes. Blend and rasterizer
 * states are set between Begin and Draw. The tests about passes and allocations compare two
 * snapshots of GetStatistics, the first taken once the GPU is idle. The fixture's helpers work on
 * m_pContext, so the two tests of deferred lists swap another context into it before they record.
 */
#include "painter.h"

#include "os/clock.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Scale in x and y, then offset in x and y, for a quad that spans -1 to 1: x runs from -1 * 0.5 -
// 0.5 = -1 to 1 * 0.5 - 0.5 = 0, the left half of the target.
constexpr std::array<float, 4> k_leftHalf{0.5f, 1, -0.5f, 0};
constexpr std::array<float, 4> k_rightHalf{0.5f, 1, 0.5f, 0};
// Texels that nothing has written are expected to equal this, so the tests count on new textures
// starting as zeros.
constexpr Rgba_t k_nothing{};

TEST_F(Gpu, APictureIsDrawnUprightIntoOneSliceAndMip) {
    const auto pPicture = m_pDevice->CreateShaderResourceView(*CreateTexture({2, 2}, k_corners));
    const auto pTarget = CreateTexture({4, 4, 2, 2});
    // Mip 1 of a 4x4 texture is 2x2, the size of the picture, so texels map one to one and the
    // comparison can be exact.
    Begin(*pTarget, {.unFirstMip = 1, .unFirstSlice = 1});
    Draw({.pPicture = pPicture.Get()});
    EXPECT_EQ(ReadPicture(*pTarget, GetSubresource(1, 1, 2)).pixels, k_corners);
    // The same mip of slice 0 must stay untouched, which shows that the draw kept to the slice of
    // its view.
    EXPECT_TRUE(ReadPicture(*pTarget, GetSubresource(1, 0, 2)).IsAll(k_nothing));

    // The shader declares a plain texture, and gets the view's first slice.
    const auto pCopy = CreateTarget(2, 2);
    Begin(*pCopy);
    Draw({.pPicture =
              m_pDevice->CreateShaderResourceView(*pTarget, {.unFirstMip = 1, .unFirstSlice = 1})
                  .Get()});
    EXPECT_EQ(ReadPicture(*pCopy).pixels, k_corners);
}

TEST_F(Gpu, WindingIsAsSeenOnTheTarget) {
    // The quad faces the viewer when the flag is false, so culling back faces keeps it and culling
    // front faces drops it. Setting the flag swaps the two windings, and the same quad is then
    // culled as a back face. Without culling the flag makes no difference.
    const std::pair<RasterizerDesc_t, Rgba_t> cases[] = {{{ECullMode::Back, false}, k_white},
                                                         {{ECullMode::Back, true}, k_nothing},
                                                         {{ECullMode::Front, false}, k_nothing},
                                                         {{ECullMode::Nothing, true}, k_white}};
    for (const auto& [desc, expected] : cases) {
        const auto pTarget = CreateTarget(2, 2);
        Begin(*pTarget);
        m_pContext->SetRasterizerState(m_pDevice->CreateRasterizerState(desc).Get());
        Draw({});
        EXPECT_TRUE(ReadPicture(*pTarget).IsAll(expected));
    }
}

TEST_F(Gpu, BlendsWithAWriteMask) {
    const auto pTarget = CreateTexture({1, 1}, {k_blue});
    Begin(*pTarget);
    // Alpha 51 is 51 / 255 = 0.2, so red becomes 255 * 0.2 = 51 and blue 255 * 0.8 = 204. The two
    // Zero factors would give an alpha of 0; the target keeps its 255 only because the mask leaves
    // alpha out.
    const BlendDesc_t over{true,
                           EBlendFactor::SrcAlpha,
                           EBlendFactor::InvSrcAlpha,
                           EBlendFactor::Zero,
                           EBlendFactor::Zero,
                           ColorWrite_RGB};
    m_pContext->SetBlendState(m_pDevice->CreateBlendState(over).Get());
    Draw({.tint = {255, 0, 0, 51}});
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll({51, 0, 204, 255}));
}

TEST_F(Gpu, TheNearerQuadWinsInEveryDepthFormat) {
    using enum EFormat;
    // The typeless formats get their depth meaning from the view; the last pair names the same
    // format for both.
    for (const auto& [eStored, eViewed] :
         {std::pair(R16_Typeless, D16_UNorm), std::pair(R32_Typeless, D32_Float),
          std::pair(R24G8_Typeless, D24_UNorm_S8_UInt),
          std::pair(D32_Float_S8X24_UInt, D32_Float_S8X24_UInt)}) {
        const auto pTarget = CreateTarget(2, 1);
        const auto pDepth =
            m_pDevice->CreateDepthStencilView(*CreateTexture({.unWidth = 2,
                                                              .unHeight = 1,
                                                              .eFormat = eStored,
                                                              .unBindFlags = Bind_DepthStencil}),
                                              {eViewed});
        Begin(*pTarget, {}, pDepth.Get());
        m_pContext->ClearDepthStencil(*pDepth, 1.0f, 0);
        // The nearer quad comes first, so drawing order alone would let green cover it. On the
        // left green's 0.5 loses to the stored 0.25; on the right it beats the cleared 1.0.
        Draw({.tint = k_red, .scaleAndOffset = k_leftHalf, .flDepth = 0.25f});
        Draw({.tint = k_green, .flDepth = 0.5f});
        EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{k_red, k_green}));
    }
}

TEST_F(Gpu, DepthReadsBackAsItsFormatStoresIt) {
    using enum EFormat;
    // The depth of the left texel, 0.25, as the format writes it; the right one stays cleared.
    const auto unorm = [](uint32_t unBits) {
        // The largest code stands for 1.0. With 16 bits, 0.25 * 65535 = 16383.75 rounds to 16384;
        // the comparison below allows a difference of 2 for drivers that round otherwise.
        return [unBits](float flDepth) {
            return uint32_t(std::lround(flDepth * ((1 << unBits) - 1)));
        };
    };
    const auto asFloat = [](float flDepth) { return std::bit_cast<uint32_t>(flDepth); };
    const std::tuple<EFormat, EFormat, size_t, std::function<uint32_t(float)>> cases[] = {
        {R16_Typeless, D16_UNorm, 2, unorm(16)},
        {R32_Typeless, D32_Float, 4, asFloat},
        {R24G8_Typeless, D24_UNorm_S8_UInt, 4, unorm(24)},
    };
    for (const auto& [eStored, eViewed, unTexelBytes, encode] : cases) {
        SCOPED_TRACE(int(eStored));
        const auto pTexture = CreateTexture(
            {.unWidth = 2, .unHeight = 1, .eFormat = eStored, .unBindFlags = Bind_DepthStencil});
        const auto pDepth = m_pDevice->CreateDepthStencilView(*pTexture, {eViewed});
        Begin(*CreateTarget(2, 1), {}, pDepth.Get());
        // The draw at 0.25 is nearer than this 0.5 and replaces it on the left, so one readback
        // checks both a drawn and a cleared depth.
        m_pContext->ClearDepthStencil(*pDepth, 0.5f, 0);
        Draw({.scaleAndOffset = k_leftHalf, .flDepth = 0.25f});

        const std::vector<uint8_t> bytes = ReadBytes(*pTexture);
        ASSERT_EQ(bytes.size(), 2 * unTexelBytes);
        // A texel of R24G8 shares its 32 bits with stencil, so only the low 24 bits are compared.
        // The other two formats keep all the bits of their texel.
        const uint32_t unMask = unTexelBytes == 2           ? 0xFFFF
                                : eStored == R24G8_Typeless ? 0xFFFFFF
                                                            : ~0u;
        for (const auto& [unTexel, flDepth] : {std::pair(0, 0.25f), std::pair(1, 0.5f)}) {
            // Starts at zero because a 16-bit texel fills just two of these four bytes.
            uint32_t unStored = 0;
            std::memcpy(&unStored, &bytes[unTexel * unTexelBytes], unTexelBytes);
            EXPECT_NEAR(double(unStored & unMask), double(encode(flDepth)), 2) << unTexel;
        }
    }
}

TEST_F(Gpu, TheViewDecidesAboutSrgb) {
    using enum EFormat;
    // Reading 128 as sRGB gives about 0.216 in linear light, which is stored plainly as 55.
    // Reading it plainly gives 0.502, which sRGB encodes as 188. When both views agree, the two
    // conversions cancel out or never happen, and 128 returns. Alpha stays 128 in each case, since
    // sRGB leaves it alone.
    const std::tuple<EFormat, EFormat, uint8_t> cases[] = {
        {R8G8B8A8_UNorm, R8G8B8A8_UNorm, 128},
        {R8G8B8A8_UNorm, R8G8B8A8_UNorm_sRGB, 188},
        {R8G8B8A8_UNorm_sRGB, R8G8B8A8_UNorm, 55},
        {R8G8B8A8_UNorm_sRGB, R8G8B8A8_UNorm_sRGB, 128}};
    const TextureDesc_t typeless{.unWidth = 1, .unHeight = 1, .eFormat = R8G8B8A8_Typeless};
    const auto pGrey = CreateTexture(typeless, {{128, 128, 128, 128}});
    const auto pTarget = CreateTexture(typeless);
    for (const auto& [eRead, eWritten, unGrey] : cases) {
        Begin(*pTarget, {eWritten});
        Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pGrey, {eRead}).Get()});
        EXPECT_TRUE(ReadPicture(*pTarget).IsAll({unGrey, unGrey, unGrey, 128}, 1));
    }
}

TEST_F(Gpu, ResolvesAndMipsAverageInTheFormatAskedFor) {
    using enum EFormat;
    // The mean of white and black is 0.5 in linear light: 128 when stored plainly, 188 when
    // encoded as sRGB. Averaging the encoded bytes would wrongly give 128 for both formats. Each
    // format runs on both slices.
    const std::tuple<EFormat, uint8_t, uint32_t> cases[] = {{R8G8B8A8_UNorm, 128, 0},
                                                            {R8G8B8A8_UNorm, 128, 1},
                                                            {R8G8B8A8_UNorm_sRGB, 188, 0},
                                                            {R8G8B8A8_UNorm_sRGB, 188, 1}};
    for (const auto& [eFormat, unHalf, unSlice] : cases) {
        const Rgba_t grey{unHalf, unHalf, unHalf, 255};
        const auto pSamples = CreateTexture({2, 2, 1, 2, R8G8B8A8_Typeless, 8});
        // Eight samples are asked for, but a device may give fewer; the test needs at least four.
        EXPECT_GE(pSamples->GetDesc().unSampleCount, 4u);
        Begin(*pSamples, {.eFormat = eFormat, .unFirstSlice = unSlice});
        Draw({.tint = k_black});
        // Three vertices draw only the half of the quad around texel (0, 0). Its edge runs through
        // (1, 0), where half the samples turn white, and leaves (1, 1) black.
        Draw({}, 3);
        const auto pResolved = CreateTexture({2, 2, 0, 2, R8G8B8A8_Typeless});
        m_pContext->ResolveSubresource(*pResolved, GetSubresource(0, unSlice, 2), *pSamples,
                                       unSlice, eFormat);
        const Picture_t resolved = ReadPicture(*pResolved, GetSubresource(0, unSlice, 2));
        EXPECT_EQ(resolved.At(0, 0), k_white);
        EXPECT_TRUE(resolved.At(1, 0).IsNear(grey)) << resolved.At(1, 0);
        EXPECT_EQ(resolved.At(1, 1), k_black);

        // GenerateMips may need bindings of its own, and the caller must find its state as it was.
        const PipelineState_t before = m_pContext->GetState();
        m_pContext->GenerateMips(*m_pDevice->CreateShaderResourceView(*pResolved, {eFormat}));
        // The four texels are white, black and two greys on the diagonal, so their linear mean is
        // (1 + 0.5 + 0.5 + 0) / 4 = 0.5, the same grey again.
        EXPECT_TRUE(ReadPicture(*pResolved, GetSubresource(1, unSlice, 2)).IsAll(grey, 1));
        EXPECT_TRUE(m_pContext->GetState() == before);
    }
}

TEST_F(Gpu, ADrawReadsWhatADispatchWrote) {
    const auto pPattern = CreateTexture(
        {.unWidth = 4, .unHeight = 4, .unBindFlags = Bind_UnorderedAccess | Bind_ShaderResource});
    const auto pBlue = CreateBuffer(Bind_ConstantBuffer, Bytes(Color_t{0.2f}));
    m_pContext->SetShader(EShaderStage::Compute, m_pComputeShader.Get());
    m_pContext->SetConstantBuffers(EShaderStage::Compute, 4, std::array{pBlue.Get()});
    m_pContext->SetUnorderedAccessViews(
        1, std::array{m_pDevice->CreateUnorderedAccessView(*pPattern).Get()});
    m_pContext->Dispatch(1, 1, 1);
    m_pContext->Dispatch(2, 2, 1);

    const auto pTarget = CreateTarget(4, 4);
    Begin(*pTarget);
    Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pPattern).Get()});
    // The texel holds its own coordinates in red and green, and the constant 0.2 * 255 = 51 in
    // blue. It is right only if the draw waits for the dispatches.
    EXPECT_EQ(ReadPicture(*pTarget).At(3, 2), (Rgba_t{3, 2, 51, 255}));
}

TEST_F(Gpu, EmptySlotsAndTheTargetItselfReadAsZeros) {
    // Both texels start red, so zeros in the result can come only from the draws.
    const auto pTarget = CreateTexture({2, 1}, {k_red, k_red});
    Begin(*pTarget);
    // The texture is bound as target and picture at once; the read has to give zeros, which then
    // overwrite the red.
    Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pTarget).Get(),
          .scaleAndOffset = k_leftHalf});
    Draw({.scaleAndOffset = k_rightHalf});
    // The draw before this left the right half white. With slot 0 of the pixel stage emptied, the
    // raw draw repeats that same quad, and a constant buffer that reads as zeros turns it to
    // k_nothing.
    m_pContext->SetConstantBuffers(EShaderStage::Pixel, 0, std::array<IBuffer*, 1>{});
    m_pContext->Draw(4);
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll(k_nothing));
}

TEST_F(Gpu, IndicesOfBothSizesPickVertices) {
    // The draw starts at index 1, so it skips the 9 and takes vertices 0, 1 and 2, the triangle at
    // the top left.
    const auto pShort = CreateBuffer(Bind_IndexBuffer, Bytes(std::array<uint16_t, 4>{9, 0, 1, 2}));
    // With a base vertex of 1, the indices 1, 0, 2 become vertices 2, 1, 3: the other triangle of
    // the quad, in an order that keeps its winding.
    const auto pLong = CreateBuffer(Bind_IndexBuffer, Bytes(std::array<uint32_t, 2000>{1, 0, 2}));
    const auto pTarget = CreateTarget(4, 4);
    Begin(*pTarget);
    Draw({.tint = k_black});
    m_pContext->SetIndexBuffer(pShort.Get(), EIndexFormat::UInt16);
    // The same buffer is rewritten between the two indexed draws, so each must see the colour that
    // was current when it was recorded.
    m_pContext->UpdateBuffer(*m_pMaterial, 0, Bytes(k_red.ToColor()));
    m_pContext->DrawIndexed(3, 1);
    m_pContext->SetIndexBuffer(pLong.Get(), EIndexFormat::UInt32);
    m_pContext->UpdateBuffer(*m_pMaterial, 0, Bytes(k_green.ToColor()));
    m_pContext->DrawIndexed(3, 0, 1);
    const Picture_t picture = ReadPicture(*pTarget);
    EXPECT_EQ(picture.At(0, 0), k_red);
    EXPECT_EQ(picture.At(3, 3), k_green);
}

TEST_F(Gpu, ClearsAndUploadsKeepTheirOrderAmongDraws) {
    const auto pPicture = CreateTexture({1, 1}, {k_red});
    const auto pView = m_pDevice->CreateShaderResourceView(*pPicture);
    const auto pTarget = CreateTarget(4, 1);
    // A quad one texel wide on a target of four: index 0 has its centre at -0.75 and covers -1 to
    // -0.5, index 2 covers 0 to 0.5.
    const auto column = [](float flIndex) {
        return std::array{0.25f, 1.0f, flIndex / 2 - 0.75f, 0.0f};
    };
    m_pContext->Flush();
    Begin(*pTarget);
    Draw({});
    // This wipes the white draw before it. The picture is then red, green and blue in turn, and
    // each column keeps the colour current at its draw; the fourth is never drawn and stays black.
    m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], k_black.ToColor());
    Draw({.pPicture = pView.Get(), .scaleAndOffset = column(0)});
    m_pContext->UpdateTexture(*pPicture, 0, nullptr, &k_green, 0);
    Draw({.pPicture = pView.Get(), .scaleAndOffset = column(1)});
    m_pContext->ClearRenderTarget(*m_pDevice->CreateRenderTargetView(*pPicture), k_blue.ToColor());
    Draw({.pPicture = pView.Get(), .scaleAndOffset = column(2)});
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{k_red, k_green, k_blue, k_black}));
}

// A copy out of what an earlier copy wrote waits in the batch's prologue with it, so that a clear
// still begins the pass of the draws after them; one into what a draw has read may not.
TEST_F(Gpu, CopiesOfCopiesBeforeADrawKeepItsClearInItsPassAndTheirOrder) {
    const auto pTarget = CreateTarget(2, 1);
    const TextureDesc_t desc{.unWidth = 1, .unHeight = 1, .unBindFlags = Bind_ShaderResource};
    const auto pFirst = CreateTexture(desc);
    const auto pSecond = CreateTexture(desc);
    const auto pLast = CreateTexture(desc);
    const auto pView = m_pDevice->CreateShaderResourceView(*pLast);
    const auto copyThrough = [&](const Rgba_t& color) {
        m_pContext->UpdateTexture(*pFirst, 0, nullptr, &color, 0);
        m_pContext->CopyResource(*pSecond, *pFirst);
        m_pContext->CopyResource(*pLast, *pSecond);
    };
    Begin(*pTarget);
    // Work recorded earlier must be out of the way before the snapshot, or its passes could count
    // towards the difference.
    EXPECT_EQ(m_pContext->WaitForIdle(), EResult::Ok);
    const auto before = m_pDevice->GetStatistics();
    m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], k_white.ToColor());
    copyThrough(k_green);
    Draw({.pPicture = pView.Get(), .scaleAndOffset = k_leftHalf});
    EXPECT_EQ(m_pDevice->GetStatistics().ulRenderPasses - before.ulRenderPasses, 1u);

    // The first draw has already read pLast, so these copies may not move ahead of it, or the left
    // texel would turn blue. The open pass has to end for them, and the second draw needs another:
    // two in all.
    copyThrough(k_blue);
    Draw({.pPicture = pView.Get(), .scaleAndOffset = k_rightHalf});
    EXPECT_EQ(m_pDevice->GetStatistics().ulRenderPasses - before.ulRenderPasses, 2u);
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{k_green, k_blue}));
}

// A copy between a clear and the pass on its target leaves the clear to begin that pass, unless it
// reads or writes the cleared image itself, which it then sees cleared: that clear is a transfer
// like the copy, with no pass of its own.
TEST_F(Gpu, ACopyWaitsForOnlyTheClearsOfWhatItTouches) {
    const auto pTarget = CreateTarget(2, 1);
    const auto pOther = CreateTarget(2, 1);
    const auto pCopy = CreateTarget(2, 1);
    Begin(*pTarget);
    EXPECT_EQ(m_pContext->WaitForIdle(), EResult::Ok);
    const auto before = m_pDevice->GetStatistics();
    m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], k_blue.ToColor());
    m_pContext->ClearRenderTarget(*m_pDevice->CreateRenderTargetView(*pOther), k_green.ToColor());
    // The copy reads pOther, so that clear must be carried out first. The clear of pTarget has
    // nothing to do with it and stays pending until the draw below.
    m_pContext->CopyResource(*pCopy, *pOther);
    Draw({.tint = k_red, .scaleAndOffset = k_leftHalf});
    EXPECT_EQ(m_pContext->WaitForIdle(), EResult::Ok);
    // The target's clear began the draw's pass.
    EXPECT_EQ(m_pDevice->GetStatistics().ulRenderPasses - before.ulRenderPasses, 1u);
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{k_red, k_blue}));
    EXPECT_TRUE(ReadPicture(*pCopy).IsAll(k_green));

    m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], k_white.ToColor());
    // Here the copy reads the very image whose clear is still pending, so it must not see the red
    // and blue from before.
    m_pContext->CopyResource(*pCopy, *pTarget);
    EXPECT_TRUE(ReadPicture(*pCopy).IsAll(k_white));
}

// A copy that covers a cleared subresource whole stands in for the clear; one that covers less of
// it, or another subresource, finds the clear done.
TEST_F(Gpu, ACopyOverAClearKeepsTheClearWhereItDoesNotReach) {
    constexpr Box_t k_firstTexel{0, 0, 1, 1};
    struct Case_t {
        uint32_t unMip;
        uint32_t unX;
        const Box_t* pBox;
        Pixels firstMip;
    };
    // The first copy replaces both texels. The next two write one green texel, and the other must
    // still show the white clear. In the last, the box fills the 1x1 mip 1 whole, but mip 0 is a
    // different subresource and must keep its own clear.
    const Case_t cases[] = {{0, 0, nullptr, {k_green, k_blue}},
                            {0, 0, &k_firstTexel, {k_green, k_white}},
                            {0, 1, &k_firstTexel, {k_white, k_green}},
                            {1, 0, &k_firstTexel, {k_white, k_white}}};
    const auto pSource = CreateTexture({2, 1}, {k_green, k_blue});
    for (const auto& [unMip, unX, pBox, firstMip] : cases) {
        SCOPED_TRACE(testing::Message() << "mip " << unMip << " at " << unX);
        const auto pTarget = CreateTexture({2, 1, 2});
        m_pContext->ClearRenderTarget(*m_pDevice->CreateRenderTargetView(*pTarget),
                                      k_white.ToColor());
        m_pContext->CopyTextureRegion(*pTarget, unMip, unX, 0, *pSource, 0, pBox);
        EXPECT_EQ(ReadPicture(*pTarget).pixels, firstMip);
    }
}

// A clear that a copy needs done first has it in the format of the view that it was asked for.
TEST_F(Gpu, AClearBeforeACopyEncodesForItsView) {
    using enum EFormat;
    // Stored plainly, 0.5 * 255 = 127.5 becomes 128; encoded as sRGB it becomes 188. The copy
    // moves bytes unconverted, so they show which encoding the clear used.
    const std::tuple<EFormat, EFormat, uint8_t> cases[] = {
        {R8G8B8A8_Typeless, R8G8B8A8_UNorm, 128},
        {R8G8B8A8_Typeless, R8G8B8A8_UNorm_sRGB, 188},
        {R8G8B8A8_UNorm_sRGB, R8G8B8A8_UNorm_sRGB, 188}};
    for (const auto& [eStored, eView, unGrey] : cases) {
        SCOPED_TRACE(static_cast<int>(eView));
        const TextureDesc_t desc{.unWidth = 2, .unHeight = 1, .eFormat = eStored};
        const auto pCleared = CreateTexture(desc);
        const auto pCopy = CreateTexture(desc);
        m_pContext->ClearRenderTarget(*m_pDevice->CreateRenderTargetView(*pCleared, {eView}),
                                      {0.5f, 0.5f, 0.5f, 1.0f});
        m_pContext->CopyResource(*pCopy, *pCleared);
        EXPECT_TRUE(ReadPicture(*pCopy).IsAll({unGrey, unGrey, unGrey, 255}, 1));
    }
}

TEST_F(Gpu, AFrameIsOnePassAndMakesNothingOnceWarm) {
    const auto pTarget = CreateTarget(8, 8);
    const auto pPicture = CreateTexture({1, 1});
    const auto drawFrame = [&] {
        Begin(*pTarget);
        m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], {});
        Draw({});
        // The draw above reads no picture, so this upload can go ahead of the pass instead of
        // splitting it in two.
        m_pContext->UpdateTexture(*pPicture, 0, nullptr, &k_green, 0);
        for (int i = 0; i < 20; ++i)
            Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pPicture).Get()});
        EXPECT_EQ(m_pContext->WaitForIdle(), EResult::Ok);
    };
    drawFrame();
    // The first frame may build pipelines and allocate memory; the ten after it must reuse them,
    // although each asks for a new view at every one of its twenty textured draws.
    const auto warm = m_pDevice->GetStatistics();
    for (int i = 0; i < 10; ++i)
        drawFrame();
    const auto later = m_pDevice->GetStatistics();
    EXPECT_EQ(later.ulRenderPasses - warm.ulRenderPasses, 10u);
    EXPECT_EQ(later.ulSubmissions - warm.ulSubmissions, 10u);
    EXPECT_EQ(later.ulPipelines, warm.ulPipelines);
    EXPECT_EQ(later.ulAllocations, warm.ulAllocations);
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll(k_green));
}

TEST_F(Gpu, ADeferredListRunsOnlyWhenExecutedAndLeavesTheStateAsAsked) {
    const auto pTarget = CreateTarget(2, 1);
    // Begin and Draw work on m_pContext, so swapping it makes them record into the deferred
    // context.
    const CRef<IContext> pImmediate = std::exchange(m_pContext, m_pDevice->CreateDeferredContext());
    Begin(*pTarget);
    Draw({.tint = k_red, .scaleAndOffset = k_leftHalf});
    // The texture and its view are temporaries that the test drops at the end of this statement,
    // so the list has to keep alive what it will read when it runs.
    Draw({.pPicture = m_pDevice->CreateShaderResourceView(*CreateTexture({1, 1}, {k_blue})).Get(),
          .scaleAndOffset = k_rightHalf});
    const auto pList = m_pContext->FinishCommandList(false);
    EXPECT_TRUE(m_pContext->GetState() == PipelineState_t{});
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll(k_nothing));

    m_pContext = pImmediate;
    // Gives the immediate context a state unlike the default, so that restoring it and resetting
    // it can be told apart below.
    Begin(*CreateTarget(1, 1));
    const PipelineState_t before = m_pContext->GetState();
    m_pContext->ExecuteCommandList(*pList, true);
    EXPECT_TRUE(m_pContext->GetState() == before);
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{k_red, k_blue}));
    // A list can run more than once; with false, the context is left in the default state instead
    // of its earlier one.
    m_pContext->ExecuteCommandList(*pList, false);
    EXPECT_TRUE(m_pContext->GetState() == PipelineState_t{});
}

// The deferred context makes a list again once its callers have let it go; one still held keeps
// its own calls.
TEST_F(Gpu, AListMadeAgainRunsOnlyItsNewCalls) {
    const auto pTarget = CreateTarget(2, 1);
    const CRef<IContext> pImmediate = std::exchange(m_pContext, m_pDevice->CreateDeferredContext());
    const auto record = [&](const Rgba_t& color, const std::array<float, 4>& scaleAndOffset) {
        Begin(*pTarget);
        Draw({.tint = color, .scaleAndOffset = scaleAndOffset});
        return m_pContext->FinishCommandList(false);
    };
    const auto execute = [&](ICommandList& list) {
        pImmediate->ExecuteCommandList(list, false);
        return ReadPicture(*pTarget).pixels;
    };
    const auto pHeld = record(k_red, k_leftHalf);
    // The returned list is dropped at once, which frees it for reuse by the next recording. If its
    // calls survived there, the right texel would come out blue.
    record(k_blue, k_rightHalf);
    const auto pAgain = record(k_green, k_leftHalf);

    EXPECT_EQ(execute(*pAgain), (Pixels{k_green, k_nothing}));
    EXPECT_EQ(execute(*pHeld), (Pixels{k_red, k_nothing}));
}

TEST_F(Gpu, TimestampsGrowWithTheWorkDrawn) {
    const auto pTarget = CreateTarget(1024, 1024);
    const auto pStart = m_pDevice->CreateQuery(EQueryType::Timestamp);
    const auto pEnd = m_pDevice->CreateQuery(EQueryType::Timestamp);
    // A query that was never issued has no result to wait for, so asking is an error and not a
    // matter of trying again.
    EXPECT_EQ(m_pContext->GetQueryData(*pStart), EResult::InvalidCall);

    Begin(*pTarget);
    // Each draw adds to what the last one left, so the GPU cannot skip the earlier ones as hidden.
    const BlendDesc_t add{true, EBlendFactor::One, EBlendFactor::One};
    m_pContext->SetBlendState(m_pDevice->CreateBlendState(add).Get());
    const auto measure = [&](int nDraws) {
        m_pContext->IssueQuery(*pStart);
        for (int i = 0; i < nDraws; ++i)
            Draw({});
        m_pContext->IssueQuery(*pEnd);
        QueryData_t start, end;
        EXPECT_EQ(m_pContext->GetQueryData(*pEnd, &end, k_patience), EResult::Ok);
        // No wait is needed here: the start was issued before the end, which has already arrived.
        EXPECT_EQ(m_pContext->GetQueryData(*pStart, &start), EResult::Ok);
        EXPECT_FALSE(end.bDisjoint);
        EXPECT_GT(end.ulTimestamp, start.ulTimestamp);
        return end.ulTimestamp - start.ulTimestamp;
    };
    // Load only ever adds time, so the least of several runs is the one to compare with.
    const uint64_t ulMuch = std::min(measure(60), measure(60));
    // Sixty draws need only take more than five times as long as one, and WaitFor repeats the
    // short run, so a busy machine does not fail the test by one slow reading.
    EXPECT_TRUE(WaitFor([&] { return measure(1) * 5 < ulMuch; }));

    for (int i = 0; i < 200; ++i) { // More than one batch holds.
        m_pContext->IssueQuery(*pStart);
        Draw({});
    }
    // The queries must still give ordered results after being issued again 200 times without a
    // read.
    measure(1);
}

// A software GPU writes no timestamp at either end of a submission: the queue tells when it ran
// it, on the monotonic clock, which is the one that the GPU writes the others with.
TEST_F(Gpu, TimestampsAtTheEndsOfASubmissionKeepTheOrderOfTheWork) {
    const auto pTarget = CreateTarget(256, 256);
    std::array<CRef<IQuery>, 3> stamps;
    for (CRef<IQuery>& pStamp : stamps)
        pStamp = m_pDevice->CreateQuery(EQueryType::Timestamp);
    std::array<uint64_t, 3> ticks{};
    const auto read = [&] {
        for (size_t i = 0; i < stamps.size(); ++i) {
            QueryData_t data;
            EXPECT_EQ(m_pContext->GetQueryData(*stamps[i], &data, k_patience), EResult::Ok);
            // Converts from the query's frequency to the clock's ticks, in double because the
            // product could overflow 64 bits: 3,000,000 at 1,000,000,000 a second is 0.003 of
            // k_nTicksPerSecond.
            ticks[i] = static_cast<uint64_t>(static_cast<double>(data.ulTimestamp) *
                                             os::k_nTicksPerSecond / data.ulFrequency);
        }
    };
    Begin(*pTarget);
    // With nothing left over, the first stamp opens the next submission and the last one closes
    // it.
    EXPECT_EQ(m_pContext->WaitForIdle(), EResult::Ok);

    const int64_t nBefore = os::GetTicks();
    m_pContext->IssueQuery(*stamps[0]);
    for (int i = 0; i < 10; ++i)
        Draw({});
    m_pContext->IssueQuery(*stamps[1]);
    for (int i = 0; i < 10; ++i)
        Draw({});
    m_pContext->IssueQuery(*stamps[2]);
    read();
    // Taken after read, which waits for the results, so the work lies wholly between the two clock
    // readings.
    const int64_t nAfter = os::GetTicks();
    EXPECT_LT(ticks[0], ticks[1]);
    EXPECT_LT(ticks[1], ticks[2]);
    // Only here do both sides share a clock; elsewhere the order of the stamps is all that is
    // checked.
    if (m_pDevice->GetAdapter().bSoftware) {
        EXPECT_LE(nBefore, static_cast<int64_t>(ticks[0]));
        EXPECT_LE(static_cast<int64_t>(ticks[2]), nAfter);
    }
}

// The GPU reaches timestamps with nothing recorded between them at one time, so they are written
// once: on a software GPU each written one has all its threads finish what came before.
TEST_F(Gpu, TimestampsWithNothingBetweenThemAreOne) {
    const auto pTarget = CreateTarget(64, 64);
    std::array<CRef<IQuery>, 4> stamps;
    for (CRef<IQuery>& pStamp : stamps)
        pStamp = m_pDevice->CreateQuery(EQueryType::Timestamp);
    const auto pDisjoint = m_pDevice->CreateQuery(EQueryType::TimestampDisjoint);
    const auto read = [&](IQuery& query) {
        QueryData_t data;
        EXPECT_EQ(m_pContext->GetQueryData(query, &data, k_patience), EResult::Ok);
        return data.ulTimestamp;
    };

    Begin(*pTarget);
    Draw({});
    m_pContext->IssueQuery(*stamps[0]);
    m_pContext->IssueQuery(*pDisjoint); // Counts what came before, and records nothing.
    m_pContext->IssueQuery(*stamps[1]);
    // A clear that waits for the next pass comes before the timestamp all the same.
    m_pContext->ClearRenderTarget(*m_pContext->GetState().renderTargets[0], {});
    m_pContext->IssueQuery(*stamps[2]);
    Draw({});
    m_pContext->IssueQuery(*stamps[3]);
    // The first two must be the very same number, not merely close. The clear alone has to make
    // the third later, and the last draw the fourth.
    EXPECT_EQ(read(*stamps[1]), read(*stamps[0]));
    EXPECT_GT(read(*stamps[2]), read(*stamps[1]));
    EXPECT_GT(read(*stamps[3]), read(*stamps[2]));
}

} // namespace
