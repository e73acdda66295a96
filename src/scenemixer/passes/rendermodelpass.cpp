/*
 * Draws a list of render models into one eye's canvas, one after another. For each visible item
 * the mesh comes from the model cache, then a texture is chosen, then the shader constants and
 * pipeline states are derived from the item's parameters and the draw is issued. A model whose
 * mesh or texture the cache cannot give yet is skipped without waiting and tried again when it is
 * next listed.
 */
#include "scenemixer/passes/rendermodelpass.h"

#include "scenemixer/passes/covers.h"

using namespace vr;

namespace {

/// ModelConstants of model.frag.
struct ModelConstants_t {
    float flShading;
    float flFresnelStrength;
    uint32_t bTextureIsGamma;
    uint32_t bGreyscale;
    HmdColor_t outerColor;
    float flInnerRadius;
    float flOuterRadius;
    std::array<uint32_t, 6> padding{};
};
// Four scalars (16 bytes), the colour (16), two radii (8) and six padding words (24) make 64, a
// multiple of the 16 bytes that constant buffers are sized in.
static_assert(sizeof(ModelConstants_t) == 64);

// The first match wins: white for solid and mask draws, the shared texture, the texture id in the
// parameters, the model's own id, and white again if both ids are negative. Id 0 counts as a real
// texture. Null means the cache has none to give.
IVRRenderer::Texture* FindTexture(const CPassResources& resources, CRenderModelCache& cache,
                                  const RenderModelDrawParams_t& params, TextureID_t nOwnTexture) {
    if (params.bSolid || params.bStencilMask)
        return resources.white;
    if (params.ulSharedTexture != 0)
        return cache.FindSharedTexture(params.ulSharedTexture, params.eColorSpace);
    const TextureID_t nId = params.nTextureId >= 0 ? params.nTextureId : nOwnTexture;
    return nId >= 0 ? cache.FindRenderModelTexture(nId, !params.bEvictable) : resources.white.Get();
}

// Where flags conflict, no depth test outranks no depth write, and wireframe outranks culling.
// With neither of the last two set, the rasterizer state stays as Describe chose it.
DrawDesc DescribeStates(const CPipelineStates& states, const RenderModelDrawParams_t& params) {
    DrawDesc draw =
        states.Describe(params.bStencilMask ? EBlend::WriteNothing : EBlend::Premultiplied,
                        params.bNoDepthTest    ? EDepthTest::Off
                        : params.bNoDepthWrite ? EDepthTest::TestOnly
                                               : EDepthTest::TestAndWrite);
    if (params.bWireframe || params.bCullBackFaces)
        draw.pRasterizerState =
            states[params.bWireframe ? ERasterizer::Wireframe : ERasterizer::CullBack];
    draw.pSamplers[0] = states[ESampler::TrilinearClamp];
    return draw;
}

void DrawRenderModel(CEyeCanvas& canvas, CRenderModelCache& cache, const RenderModelDraw_t& item) {
    const CPassResources& resources = canvas.resources;
    const RenderModelDrawParams_t& params = item.params;
    const HmdColor_t color = Premultiply(Modulate(params.color, params.tint));
    // Leaving before the cache is asked means that an unseen model neither starts loading nor
    // counts as drawn, so it can be evicted.
    if (!item.bVisible || color.a == 0 || !Matrix34_IsFinite(item.transform))
        return;
    const auto* pModel = cache.FindRenderModel(item.sName, !params.bEvictable);
    // The texture is looked up only once the mesh is there, and a missing mesh leaves it null, so
    // the one check below covers both.
    IVRRenderer::Texture* pTexture =
        pModel ? FindTexture(resources, cache, params, pModel->nDiffuseTextureId) : nullptr;
    if (!pTexture)
        return;

    const ModelConstants_t constants{
        .flShading = params.bSolid ? 0.0f : 1.0f,
        .flFresnelStrength = params.flFresnelStrength,
        .bTextureIsGamma =
            resources.renderer.TextureRequiresGammaConversion(pTexture, params.eColorSpace),
        .bGreyscale = params.bGreyscale,
        .outerColor = Premultiply(Modulate(params.outerColor, params.tint)),
        .flInnerRadius = params.flInnerRadius,
        .flOuterRadius = params.flOuterRadius};
    // Each model writes its constants to this same buffer, so they must be set before its own
    // draw.
    canvas.SetConstants(resources.genericConstants, constants);

    DrawDesc draw = DescribeStates(resources.states, params);
    draw.eVertexShader = VS_GeomFresnel;
    draw.ePixelShader = PS_DistortGeomFresnel;
    draw.pPSConstantBuffers[1] = resources.genericConstants;
    draw.pTextures[0] = pTexture;
    // The stride must match the vertex type that the cache builds its meshes from.
    SetMesh(draw, pModel->mesh, sizeof(SharedMeshes_t::NormalVertex_t));
    canvas.Draw(draw, item.transform, color, "Render Model");
    // An overlay's texture shows another picture once its owner has installed it again.
    if (pTexture != resources.white.Get() && params.ulSharedTexture != 0) {
        // Solid and mask draws show white even when a shared handle is set, so the test above
        // keeps its installs from counting for them.
        canvas.Note(params.unSharedTextureInstalls);
        if (params.bSharedTextureWrittenInPlace)
            canvas.MarkLive();
    }
}

} // namespace

void DrawRenderModels(CEyeCanvas& canvas, CRenderModelCache& cache,
                      std::span<const RenderModelDraw_t> models) {
    for (const RenderModelDraw_t& item : models)
        DrawRenderModel(canvas, cache, item);
}
