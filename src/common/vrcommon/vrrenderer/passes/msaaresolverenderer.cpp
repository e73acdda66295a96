/*
 * Resolves a multisampled native texture by drawing it as a quad, or copies it when it has a
 * single sample. Draw picks the destination: the caller's texture, or else a resolve texture that
 * is kept between calls and replaced when the source no longer fits in it. How the source stores
 * its colours decides how the destination is wrapped, so the source is imported first. The quad
 * pass then draws and rewrites the bounds in terms of the destination's size.
 */
#include "vrcommon/vrrenderer/passes/msaaresolverenderer.h"

#include "vrcore/log.h"

namespace {

/// As msaaresolve.frag declares them.
struct Constants_t {
    float flSourceSize[4];
};

// So 2 samples take the 2x shader, 4 the 4x, 8 and 16 the 8x, and 0 or 1 the downsample shader.
EPixelShader GetPixelShader(uint32_t unSampleCount) {
    // Only the resolve shaders can read a multisampled texture; of more than 8 samples they take 8.
    return unSampleCount > 4   ? PS_MsaaResolve8x
           : unSampleCount > 2 ? PS_MsaaResolve4x
           : unSampleCount > 1 ? PS_MsaaResolve2x
                               : PS_Downsample;
}

} // namespace

bool CMsaaResolveRenderer::Init(IVRRenderer& renderer) {
    if (m_pass.GetRenderer() == &renderer)
        return true;
    if (m_pass.GetRenderer()) {
        LogInfo("[CMsaaResolveRenderer] Deleting old resources\n");
        // The full Release, not just the pass's, because the resolve texture belongs to the old
        // renderer too.
        Release();
    }
    return m_pass.Init(renderer, sizeof(Constants_t));
}

void CMsaaResolveRenderer::Release() {
    m_pass.Release();
    m_resolveTexture.Reset();
}

bool CMsaaResolveRenderer::Draw(vr::VRTextureBounds_t* pBounds, TextureSize_t sourceSize,
                                TextureSize_t maxOutputSize, void* pNativeSource,
                                void* pNativeDestination, uint32_t unSampleCount,
                                uint32_t unMipLevel) {
    static std::atomic<uint32_t> s_unLoggedErrors;

    const TextureSize_t regionSize = CQuadPass::GetRegionSize(pBounds, sourceSize);
    // The limit the caller passed applies even when the resolve texture is the destination; it is
    // replaced by that texture's size only further down.
    if (!m_pass.GetRenderer() || !regionSize.FitsIn(maxOutputSize))
        return false;
    if (!pNativeSource && !pNativeDestination)
        return true;

    IVRRenderer& renderer = *m_pass.GetRenderer();
    const COwnedTexture source(renderer, renderer.ImportTextureFromNativeTexture(
                                             pNativeSource, vr::ColorSpace_Auto, unMipLevel));
    if (!m_pass.CheckSource(source, s_unLoggedErrors))
        return false;

    // Values that were not decoded must not be encoded either, in whichever destination.
    const bool bLinearStored = m_pass.IsLinearStored(*source);
    if (!pNativeDestination) {
        EnsureResolveTexture(sourceSize);
        // The bounds are later divided by the real destination size, which may exceed the source's
        // after an earlier, larger one. A region 1000 wide in a resolve texture 4000 wide must end
        // at 0.25.
        maxOutputSize = GetResolveTextureSize();
        // The resolve texture has an sRGB format, so drawing to it directly would encode. Its
        // native texture is imported again as linear instead, for this call only.
        if (bLinearStored && !renderer.IsVulkan())
            pNativeDestination = renderer.GetNativeTexture(m_resolveTexture);
    }
    COwnedTexture imported;
    if (pNativeDestination)
        imported = {renderer, renderer.ImportTextureFromNativeTexture(
                                  pNativeDestination,
                                  bLinearStored ? vr::ColorSpace_Linear : vr::ColorSpace_Gamma)};
    // Both operands are lvalues of the same type, so this selects one and takes its pointer
    // without moving ownership. An allocation that failed arrives here as null and is turned down
    // by the check below.
    IVRRenderer::Texture* pDestination = pNativeDestination ? imported : m_resolveTexture;
    if (!m_pass.CheckDestination(pDestination))
        return false;

    // The downsample shader finds its tap offset here, and with none it makes a plain copy.
    Constants_t constants{};
    // For a single sample the constants stay zero; a source size of 2000 would be read as a tap
    // offset of 2000 texture widths.
    if (unSampleCount > 1)
        constants = {{float(sourceSize.unWidth), float(sourceSize.unHeight)}};
    m_pass.Draw({.eVertexShader = VS_MsaaResolve,
                 .ePixelShader = GetPixelShader(unSampleCount),
                 .pConstants = &constants,
                 .pSource = source,
                 .pDestination = pDestination,
                 .destinationSize = maxOutputSize,
                 .outputSize = regionSize},
                pBounds);
    return true;
}

void CMsaaResolveRenderer::EnsureResolveTexture(TextureSize_t size) {
    // One direction that doesn't fit is enough. The new texture gets exactly the size asked for:
    // 1000x2000 replaces 2000x1000.
    if (!size.FitsIn(GetResolveTextureSize()))
        SetResolveTextureSize(size);
}

void CMsaaResolveRenderer::SetResolveTextureSize(TextureSize_t size) {
    IVRRenderer* pRenderer = m_pass.GetRenderer();
    if (!pRenderer || size == GetResolveTextureSize())
        return;

    const TextureCreateInfo info{.eFormat = TextureFormat_R8G8B8A8_SRGB,
                                 .flags = {.bRenderable = true},
                                 .pchDebugName = "TextureMsaaResolveRenderer"};
    // Freed first so that the old and new textures never exist side by side. A pointer taken
    // earlier from GetResolveTexture is invalid from here on, and if creation fails the size reads
    // as 0, so the next Ensure tries again.
    m_resolveTexture.Reset();
    m_resolveTexture = {*pRenderer, pRenderer->CreateTexture(size.unWidth, size.unHeight, &info)};
    if (m_resolveTexture)
        LogInfo("[CMsaaResolveRenderer] Allocated MSAA resolve texture %dx%d\n", size.unWidth,
                size.unHeight);
    else
        LogWithLevel(LogLevel_Error,
                     "[CMsaaResolveRenderer] Error allocating MSAA resolve texture %dx%d\n",
                     size.unWidth, size.unHeight);
}

TextureSize_t CMsaaResolveRenderer::GetResolveTextureSize() const {
    return m_resolveTexture ? TextureSize_t{m_resolveTexture->unWidth, m_resolveTexture->unHeight}
                            : TextureSize_t{};
}
