#include "scenemixer/passes/motespass.h"

#include "scenemixer/passes/eyetransforms.h"

using namespace vr;

namespace {

/// Metres from the standing origin to the faces of the motes' cube: well within the far plane.
constexpr float k_flDistance = 100;

/// MotesConstants of motes.frag.
struct MotesConstants_t {
    std::array<uint32_t, 4> encoding; ///< Whether the panorama is sRGB, undecoded.
};
static_assert(sizeof(MotesConstants_t) == 16);

} // namespace

void CMotesPass::Draw(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& motes) {
    if (motes.textures[0] == 0)
        return;
    const CPassResources& resources = canvas.resources;
    IVRRenderer::Texture* pPanorama =
        cache.FindSharedTexture(motes.textures[0], motes.colorSpaces[0]);
    if (!pPanorama)
        return;
    if (!resources.MakeConstantBufferOnce(m_constants, sizeof(MotesConstants_t), "motes"))
        return;
    const MotesConstants_t constants{
        {resources.renderer.TextureRequiresGammaConversion(pPanorama, motes.colorSpaces[0]) ? 1u
                                                                                            : 0u}};
    canvas.SetConstants(m_constants, constants);

    const RenderFrameState& frame = canvas.frame;
    const float flShown = frame.bHasTexture ? 1 - frame.flSceneVisibility : 1;
    if (!(flShown > 0))
        return;
    DrawDesc draw = resources.states.Describe(EBlend::Premultiplied);
    draw.eVertexShader = VS_GeomMotes;
    draw.ePixelShader = PS_DistortGeomMotes;
    draw.unVertexStride = sizeof(MeshVertex_t);
    draw.ePrimitiveTopology = PrimitiveTopology_TriangleStrip;
    draw.pVertexBuffer = resources.meshes.overlayQuad;
    draw.unCount = 4;
    draw.pTextures[0] = pPanorama;
    draw.pSamplers[0] = resources.states[ESampler::BilinearClamp];
    draw.pPSConstantBuffers[1] = m_constants;
    const HmdColor_t color{motes.flColorMult, motes.flColorMult, motes.flColorMult, flShown};
    // The quad from -1 to 1 at z = 1 as the face's square of a unit side at its centre.
    const HmdMatrix34_t xfUnitSquare =
        Matrix34_FromColumns({{0.5f, 0, 0}}, {{0, 0.5f, 0}}, {{0, 0, 1}}, {{0, 0, -1}});
    for (uint32_t unFace = 0; unFace < 6; ++unFace)
        canvas.Draw(draw,
                    Matrix34_FromScale({{2 * k_flDistance, 2 * k_flDistance, 2 * k_flDistance}}) *
                        Matrix34_FromMatrix44(GetSkyboxFaceMatrix(unFace, {})) * xfUnitSquare,
                    color, "Motes");
}
