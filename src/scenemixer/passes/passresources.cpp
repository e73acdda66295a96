/*
 * Creates the resources that the passes share and builds a few common draws from them. Init makes
 * the states, the small textures, the constant buffers, the meshes and the blur chain in turn, and
 * returns the first error it meets. The draw helpers need a finished Init, since they take states,
 * the view constants and the quad from these members. One view constant buffer serves them all and
 * is overwritten for each draw.
 */
#include "scenemixer/passes/passresources.h"

#include <algorithm>

using namespace vr;

namespace {

using Texel_t = std::array<uint8_t, 4>;

constexpr uint32_t k_unCircleFadeSize = 9;
constexpr uint32_t k_unBlurSize = 512;
constexpr uint32_t k_unBlurLevels = 8;
constexpr uint32_t k_unGenericConstantBytes = 64;
constexpr uint32_t k_unOverlayConstantBytes = 192;

// Gives all four channels the same value, which falls linearly with the distance from the middle
// texel. In the middle row, x = 4 has radius 0 and gives 255, x = 6 has radius 0.5 and gives 127,
// and x = 8 has radius 1 and gives 0. Corners have a radius of about 1.41, so the clamp to 0 is
// needed before the cast to an unsigned byte.
std::vector<Texel_t> BuildCircleFade() {
    constexpr float k_flLast = k_unCircleFadeSize - 1;
    std::vector<Texel_t> texels;
    for (uint32_t y = 0; y < k_unCircleFadeSize; ++y) {
        for (uint32_t x = 0; x < k_unCircleFadeSize; ++x) {
            const float flRadius = 2 * std::hypot(x / k_flLast - 0.5f, y / k_flLast - 0.5f);
            texels.emplace_back().fill(static_cast<uint8_t>(255 * std::max(1 - flRadius, 0.0f)));
        }
    }
    return texels;
}

} // namespace

EVRInitError CPassResources::Init() {
    if (const auto eError = states.Init(renderer))
        return eError;
    CreateUtilityTextures();
    if (const auto eError = CreateConstantBuffers())
        return eError;
    if (const auto eError = meshes.Init(renderer))
        return eError;
    return CreateBlurChain();
}

void CPassResources::CreateUtilityTextures() {
    LogInfo("Creating util resources\n");
    const auto makeSolid = [this](const char* pchName, const Texel_t& texel) {
        return MakeTexture(renderer, 1, 1, {.pchDebugName = pchName}, texel.data());
    };
    transparentBlack = makeSolid("TextureBlack1x1", {0, 0, 0, 0});
    white = makeSolid("TextureWhite1x1", {255, 255, 255, 255});
    tenPercentGrey = makeSolid("Texture10pct1x1", {25, 25, 25, 255});
    // The temporary vector lives until the end of this statement, so its pixels are still there
    // when MakeTexture uploads them.
    circleFade = MakeTexture(renderer, k_unCircleFadeSize, k_unCircleFadeSize,
                             {.pchDebugName = "CircleFade"}, BuildCircleFade().data());
}

EVRInitError CPassResources::CreateConstantBuffers() {
    const struct {
        COwnedConstantBuffer& buffer;
        uint32_t unSize;
        EVRInitError eError;
        const char* pchName;
    } rows[] = {
        {genericConstants, k_unGenericConstantBytes, VRInitError_Compositor_CreateConstantBuffer,
         "generic constant buffer"},
        {overlayConstants, k_unOverlayConstantBytes,
         VRInitError_Compositor_CreateOverlayConstantBuffer, "overlay buffer"},
        {wvpConstants, sizeof(WVPConstants_t), VRInitError_Compositor_CreateGeomConstantBuffer,
         "constant buffer (geom)"},
        {panelMaskConstants, sizeof(HmdColor_t),
         VRInitError_Compositor_CreatePanelMaskConstantBuffer, "panel mask constant buffer"},
    };

    LogInfo("Creating constant buffers\n");
    for (const auto& row : rows) {
        // The row is constant, but its reference is to a member, so this fills the member itself.
        row.buffer = {renderer, renderer.CreateConstantBuffer(row.unSize)};
        if (!row.buffer)
            return FailInit(row.eError, "Failed to create %s!\n", row.pchName);
    }
    // DrawPanelMask binds this buffer without filling it, so the colour has to be uploaded here.
    // The mask blends scale the target by one minus the source's alpha: an alpha of 1 leaves
    // nothing of the channel.
    constexpr HmdColor_t k_maskColor{0, 0, 0, 1};
    renderer.UpdateConstantBuffer(panelMaskConstants, &k_maskColor);
    return VRInitError_None;
}

EVRInitError CPassResources::CreateBlurChain() {
    constexpr EVRInitError k_eError = VRInitError_Compositor_CreateBlurTexture;
    for (uint32_t i = 0; const char* pchName : {"Blur:ping", "Blur:pong"}) {
        TextureCreateInfo info = DescribeColorTarget(pchName);
        // Ping gets 8 levels, from 512 down to 4 texels, and pong gets 7, down to 8 texels.
        // Together they make the 15 views below.
        info.unMipLevels = k_unBlurLevels - i;
        blurTextures[i] = MakeTexture(renderer, k_unBlurSize, k_unBlurSize, info);
        // The index moves on only here, after its last use for this texture.
        if (!blurTextures[i++])
            return FailInit(k_eError, "Failed to create texture: %s", pchName);
    }
    for (uint32_t i = 0; i < blurMipViews.size(); ++i) {
        // Even views are ping's and odd ones pong's: view 13 is pong's level 6, its last, and view
        // 14 is ping's level 7.
        blurMipViews[i] = {renderer, renderer.GetTextureLOD(blurTextures[i % 2], i / 2)};
        if (!blurMipViews[i])
            return FailInit(k_eError, "Failed to get blur texture lod %d", i);
    }
    return VRInitError_None;
}

// A failure leaves the buffer empty, so the next call tries again.
bool CPassResources::MakeConstantBufferOnce(COwnedConstantBuffer& buffer, uint32_t unSize,
                                            const char* pchOwner) const {
    if (!buffer) {
        buffer = {renderer, renderer.CreateConstantBuffer(unSize)};
        if (!buffer)
            LogInfo("Failed to create the %s's constant buffer\n", pchOwner);
    }
    return static_cast<bool>(buffer);
}

// The caller still has to set the mesh, and the texture if there is one. Depth is neither tested
// nor written.
DrawDesc CPassResources::DescribeGeometry(bool bTextured) const {
    DrawDesc draw = states.Describe(EBlend::Premultiplied);
    draw.eVertexShader = VS_Geom;
    draw.ePixelShader = bTextured ? PS_DistortGeomSimplified : PS_DistortGeomConstant;
    draw.unVertexStride = sizeof(MeshVertex_t);
    return draw;
}

// Takes the draw by value, so the caller's copy stays as it was. Constant buffer 0 of both stages
// and the last sampler are taken over here, whatever the caller had put there.
void CPassResources::DrawWithView(DrawDesc draw, const WVPConstants_t& constants,
                                  const char* pchName) const {
    renderer.UpdateConstantBuffer(wvpConstants, &constants);
    draw.pVSConstantBuffers[0] = draw.pPSConstantBuffers[0] = wvpConstants;
    draw.pSamplers.back() = states[ESampler::BilinearClamp];
    draw.bVertexShaderResources = true;
    renderer.Draw(draw, pchName);
}

// The quad is drawn without indices, so its four vertices must be in strip order. A colour of {0,
// 0, 0, 0.25} leaves three quarters of the target's light.
void CPassResources::DrawCover(const HmdColor_t& color) const {
    DrawDesc draw = DescribeGeometry(false);
    draw.ePrimitiveTopology = PrimitiveTopology_TriangleStrip;
    draw.pVertexBuffer = meshes.overlayQuad;
    draw.unCount = 4;
    DrawWithView(draw, {.color = color}, "Cover");
}
