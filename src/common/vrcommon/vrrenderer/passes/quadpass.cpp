/*
 * Draws one textured quad into the top left corner of a render target, with the buffers and state
 * objects that such a draw needs. Init creates them once; the passes built on this class supply
 * the shaders, constants and textures for each Draw. They call CheckSource and CheckDestination
 * before Draw, which itself tests nothing and relies on a successful Init. GetRegionSize and
 * IsLinearStored help them choose sizes and shaders beforehand.
 */
#include "vrcommon/vrrenderer/passes/quadpass.h"

#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcore/log.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vertex_t {
    float x, y, u, v;
};
using Quad = std::array<Vertex_t, 4>;

// Two triangles that share the edge from corner 1 to corner 2. Both wind the same way, so culling
// treats them alike; keep that when reordering these or the corners in Draw.
constexpr uint16_t k_indices[] = {0, 1, 2, 2, 1, 3};
constexpr uint32_t k_unMaxLoggedErrors = 50;

} // namespace

bool CQuadPass::Init(IVRRenderer& renderer, uint32_t unConstantsSize) {
    // Everything is built in a local first. On failure its destructor destroys whatever was
    // created, and the members keep their former state.
    Resources_t resources{
        .vertices = {renderer, renderer.CreateVertexBuffer(sizeof(Quad))},
        .indices = {renderer, renderer.CreateIndexBuffer(sizeof(k_indices))},
        .constants = {renderer, renderer.CreateConstantBuffer(unConstantsSize)},
        .blendState = {renderer, renderer.CreateBlendState(
                                     {.eWriteMask = m_bWriteAlpha ? ColorWriteMask_All
                                                                  : ColorWriteMask_RGB})},
        .rasterizerState = {renderer, renderer.CreateRasterizerState({})},
        .depthStencilState = {renderer, renderer.CreateDepthStencilState({})},
        .sampler = {renderer, renderer.CreateSampler({})},
    };
    // Tested in this order, and only the first failure is logged.
    const std::pair<bool, const char*> results[] = {
        {resources.vertices && resources.indices && resources.constants, "buffers"},
        {resources.blendState != nullptr, "blend state"},
        {resources.rasterizerState != nullptr, "rasterizer state"},
        {resources.depthStencilState != nullptr, "depth stencil state"},
        {resources.sampler != nullptr, "sampler state"},
    };
    for (const auto& [bCreated, pchWhat] : results) {
        if (!bCreated) {
            LogWithLevel(LogLevel_Error, "[%s] Failed to create %s!\n", m_pchName, pchWhat);
            return false;
        }
    }

    // The indices are the same for every quad, so they are uploaded once here, while vertices and
    // constants are uploaded on each Draw.
    renderer.UpdateIndexBuffer(resources.indices, k_indices);
    m_resources = std::move(resources);
    // A non-null renderer is how the callers recognise an initialized pass, so it is set only once
    // nothing can fail any more.
    m_pRenderer = &renderer;
    return true;
}

void CQuadPass::Release() {
    m_resources = {};
    m_pRenderer = nullptr;
}

TextureSize_t CQuadPass::GetRegionSize(const vr::VRTextureBounds_t* pBounds, TextureSize_t size) {
    if (!pBounds)
        return size;
    const auto toPixels = [](float flExtent, uint32_t unSize) {
        // The absolute value makes flipped bounds count like upright ones: 0.75 to 0.25 of 2000
        // pixels is 1000, as is 0.25 to 0.75. Fractions of a pixel are dropped.
        const float flPixels = std::abs(flExtent) * unSize;
        // Converting a float that is out of range to an integer is undefined, so huge extents
        // become UINT32_MAX. NaN fails the comparison and ends up there as well.
        return flPixels < float(INT32_MAX) ? uint32_t(flPixels) : UINT32_MAX;
    };
    return {toPixels(pBounds->uMax - pBounds->uMin, size.unWidth),
            toPixels(pBounds->vMax - pBounds->vMin, size.unHeight)};
}

bool CQuadPass::CheckSource(IVRRenderer::Texture* pSource,
                            std::atomic<uint32_t>& unLoggedErrors) const {
    if (!pSource) {
        LogWithLevel(
            LogLevel_Error,
            "[%s] Failed to create src texture calling ImportTextureFromNativeTexture()!\n",
            m_pchName);
        return false;
    }
    // The view is a D3D11 matter, so on Vulkan a non-null source is enough.
    if (m_pRenderer->IsVulkan() ||
        D3D11VRRenderer::GetNative(pSource, &D3D11VRRenderer::Texture::pShaderResourceView))
        return true;

    // The first test stops the counter from climbing, and in time wrapping, once the limit is
    // reached. The increment is atomic and tested again, so threads that pass the first test
    // together still log no more than 50 messages between them.
    if (unLoggedErrors < k_unMaxLoggedErrors && unLoggedErrors++ < k_unMaxLoggedErrors)
        LogWithLevel(LogLevel_Error,
                     "[%s] Failed to create shader resource view for src texture calling "
                     "ImportTextureFromNativeTexture()! Texture doesn't have "
                     "D3D11_BIND_SHADER_RESOURCE set on desc.BindFlags\n",
                     m_pchName);
    return false;
}

bool CQuadPass::CheckDestination(IVRRenderer::Texture* pDestination) const {
    if (pDestination && pDestination->createInfo.flags.bRenderable)
        return true;
    LogWithLevel(LogLevel_Error,
                 "[%s] Failed to create dst texture calling ImportTextureFromNativeTexture()!\n",
                 m_pchName);
    return false;
}

// True for 8-bit formats without sRGB conversion, where sampling returns and drawing stores the
// values as they are. Both passes use it to avoid decoding without encoding, or the reverse.
bool CQuadPass::IsLinearStored(IVRRenderer::Texture& texture) const {
    if (m_pRenderer->IsVulkan())
        return texture.createInfo.eFormat == TextureFormat_R8G8B8A8 ||
               texture.createInfo.eFormat == TextureFormat_B8G8R8A8;

    const gpu::ITexture* pNative = D3D11VRRenderer::GetNative(&texture);
    // Without a native texture the format is Unknown, which counts as not linear stored.
    const gpu::EFormat eFormat = pNative ? pNative->GetDesc().eFormat : gpu::EFormat::Unknown;
    return eFormat == gpu::EFormat::R8G8B8A8_UNorm || eFormat == gpu::EFormat::B8G8R8A8_UNorm ||
           eFormat == gpu::EFormat::B8G8R8X8_UNorm;
}

void CQuadPass::Draw(const Job_t& job, vr::VRTextureBounds_t* pBounds) {
    // Copied before the bounds are rewritten at the end. Left may be greater than right, or top
    // than bottom; the quad then samples mirrored, and the flip is part of the drawn image.
    const auto [flLeft, flTop, flRight, flBottom] = pBounds ? *pBounds : vr::k_fullTextureBounds;
    const Quad quad = {{{0, 1, flLeft, flTop},
                        {1, 1, flRight, flTop},
                        {0, 0, flLeft, flBottom},
                        {1, 0, flRight, flBottom}}};
    const float flWidth = job.outputSize.unWidth;
    const float flHeight = job.outputSize.unHeight;

    IVRRenderer& renderer = *m_pRenderer;
    renderer.UpdateVertexBuffer(m_resources.vertices, quad.data());
    // No size is passed, so pConstants must point to as many bytes as Init was told; both callers
    // use the same struct for the two.
    renderer.UpdateConstantBuffer(m_resources.constants, job.pConstants);

    // Saving and restoring enclose the whole frame, so the target, shaders and states set in
    // between don't stay behind on the device.
    renderer.SaveDeviceState();
    renderer.BeginFrame();
    // The viewport covers just the output size, which keeps the quad in the corner when the
    // destination is larger.
    renderer.SetRenderTarget(job.pDestination, nullptr, {0, 0, flWidth, flHeight});
    renderer.Draw({
        .pBlendState = m_resources.blendState,
        .pRasterizerState = m_resources.rasterizerState,
        .pDepthStencilState = m_resources.depthStencilState,
        .eVertexShader = job.eVertexShader,
        .ePixelShader = job.ePixelShader,
        .pVSConstantBuffers = {m_resources.constants},
        .pPSConstantBuffers = {m_resources.constants},
        .pTextures = {job.pSource},
        .pSamplers = {m_resources.sampler},
        .pVertexBuffer = m_resources.vertices,
        .pIndexBuffer = m_resources.indices,
        .unVertexStride = sizeof(Vertex_t),
        .unCount = std::size(k_indices),
    });
    renderer.EndFrame();
    renderer.RestoreDeviceState();

    // Upright bounds even if the input was flipped, since the image no longer is. An output of
    // 1000x500 in a destination of 2000x2000 gives 0, 0, 0.5, 0.25.
    if (pBounds)
        *pBounds = {0, 0, flWidth / job.destinationSize.unWidth,
                    flHeight / job.destinationSize.unHeight};
}
