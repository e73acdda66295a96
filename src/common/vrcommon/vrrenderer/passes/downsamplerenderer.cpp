/*
 * Draws a reduced copy of part of a texture through a quad pass that holds the device objects.
 * Init ties the pass to a renderer, and until that succeeds WouldDraw, and with it Draw, answers
 * false. Draw settles the sizes first, then wraps native textures, checks both ends, works out the
 * shader constants and hands over to the pass, which also rewrites the bounds.
 */
#include "vrcommon/vrrenderer/passes/downsamplerenderer.h"

#include "vrcore/log.h"

#include <algorithm>

namespace {

/// As downsample.frag declares them.
struct Constants_t {
    float flTapOffset[4];
    float flFilterWidth[2];
    float flSourceSize[2];
};

// Tap offsets are in texture coordinates of the whole source, so they are divided by the source
// size and not the region's. The output must not be 0 in either direction, which WouldDraw has
// ruled out by then.
Constants_t GetConstants(TextureSize_t source, TextureSize_t region, TextureSize_t output) {
    const float flRatioX = float(region.unWidth) / output.unWidth;
    const float flRatioY = float(region.unHeight) / output.unHeight;
    // A quarter of the footprint, but no tap reaches beyond the footprint's outermost texels.
    const auto getTapTexels = [](float flRatio) {
        // From 2000 texels to 1000 the ratio is 2 and both terms give 0.5. At 4 the first wins
        // with 1, at 1.5 the second with 0.25, and at 1 the offset is 0.
        return std::min(flRatio / 4.0f, flRatio / 2.0f - 0.5f);
    };
    return {{getTapTexels(flRatioX) / source.unWidth, getTapTexels(flRatioY) / source.unHeight},
            {2.0f * flRatioX, 2.0f * flRatioY},
            {float(source.unWidth), float(source.unHeight)}};
}

} // namespace

bool CDownsampleRenderer::Init(IVRRenderer& renderer) {
    if (m_pass.GetRenderer() == &renderer)
        return true;
    if (m_pass.GetRenderer()) {
        LogInfo("[CDownsampleRenderer] Releasing old resources.\n");
        // If the Init below then fails, the pass is left without a renderer and Draw declines,
        // instead of going on with the old one.
        Release();
    }
    return m_pass.Init(renderer, sizeof(Constants_t));
}

bool CDownsampleRenderer::WouldDraw(const vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize,
                                    TextureSize_t destinationSize, TextureSize_t outputSize) const {
    return m_pass.GetRenderer() && outputSize.unWidth > 0 && outputSize.unHeight > 0 &&
           !CQuadPass::GetRegionSize(pBounds, sourceSize).FitsIn(outputSize) &&
           outputSize.FitsIn(destinationSize);
}

bool CDownsampleRenderer::Draw(vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize,
                               TextureSize_t destinationSize, TextureSize_t outputSize,
                               TextureArgument_t source, TextureArgument_t destination,
                               uint32_t unMipLevel) {
    // One counter for all instances, so the log limit in CheckSource holds for the class as a
    // whole.
    static std::atomic<uint32_t> s_unLoggedErrors;

    if (!WouldDraw(pBounds, sourceSize, destinationSize, outputSize))
        return false;
    if (!source && !destination)
        return true;

    // The handle keeps a wrapped texture alive until Draw returns. Import also stores the pointer
    // in the argument, which is Draw's own copy.
    const COwnedTexture importedSource = Import(source, unMipLevel);
    if (!m_pass.CheckSource(source.pTexture, s_unLoggedErrors))
        return false;
    const COwnedTexture importedDestination = Import(destination, 0);
    if (!m_pass.CheckDestination(destination.pTexture))
        return false;

    // Decoding is only right when the destination encodes again.
    const bool bDecode =
        m_pass.IsLinearStored(*source.pTexture) && !m_pass.IsLinearStored(*destination.pTexture);
    // The bounds have to be read here, before the pass overwrites them.
    const Constants_t constants =
        GetConstants(sourceSize, CQuadPass::GetRegionSize(pBounds, sourceSize), outputSize);
    m_pass.Draw({.eVertexShader = VS_Downsample,
                 .ePixelShader = bDecode ? PS_DownsampleSrgb : PS_Downsample,
                 .pConstants = &constants,
                 .pSource = source.pTexture,
                 .pDestination = destination.pTexture,
                 .destinationSize = destinationSize,
                 .outputSize = outputSize},
                pBounds);
    return true;
}

COwnedTexture CDownsampleRenderer::Import(TextureArgument_t& argument, uint32_t unMipLevel) {
    // The renderer's own texture gets an empty handle, so it is not destroyed when the handle
    // goes, and pTexture stays as the caller gave it.
    if (!argument.pNative)
        return {};
    IVRRenderer& renderer = *m_pass.GetRenderer();
    argument.pTexture =
        renderer.ImportTextureFromNativeTexture(argument.pNative, vr::ColorSpace_Gamma, unMipLevel);
    return {renderer, argument.pTexture};
}
