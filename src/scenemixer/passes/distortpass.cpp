/*
 * Draws one eye's picture from the scene's textures, the system layer and the covers, either
 * through the lens onto the panel or flat into another target. DrawOnPanel and DrawFlat choose the
 * mesh, the blending and a set of shaders; Draw fills in the rest and issues one draw for each
 * scene texture, or a single one when the scene is hidden. These draws share the eye's one
 * constant buffer, which is therefore updated right before each. SketchOnPanel tells when a
 * picture without a scene depends on a few values only.
 */
#include "scenemixer/passes/distortpass.h"

#include "scenemixer/passes/warpmesh.h"
#include "vrcommon/math/color.h"

#include <algorithm>

using namespace vr;

/// The pixel shader for each kind of content.
struct CDistortPass::Shaders_t {
    EPixelShader eNoScene;
    EPixelShader eLinearScene;
    EPixelShader eGammaScene;
    EPixelShader eLayered;
};

namespace {

enum ETextureSlot {
    Slot_Scene,
    Slot_SystemLayer,
    Slot_Mura,
    Slot_GhostTable,
    Slot_LastFrame,
    Slot_Mask
};

bool IsSceneHidden(const EyeLayers_t& layers) {
    return layers.covers.scene.a >= 1 || layers.covers.view.a >= 1 ||
           std::ranges::count(layers.scene.byEntry, nullptr) == std::ssize(layers.scene.byEntry);
}

HmdColor_t GetEmptyColor(const Covers_t& covers, const HmdVector3_t& vGains) {
    const HmdColor_t color = covers.Flatten();
    // The gains apply to the linear colour, before the sRGB encoding; after it they would darken
    // by a different amount.
    return {LinearToSrgb(color.r * vGains.v[0]), LinearToSrgb(color.g * vGains.v[1]),
            LinearToSrgb(color.b * vGains.v[2]), 1};
}

} // namespace

void CDistortPass::DrawOnPanel(const EyeLayers_t& layers, const DistortParams_t& params,
                               IVRRenderer::Texture* pBackBuffer) const {
    DistortConstants_t constants{.flBrightness = params.flBrightness};
    // The booleans become gains: {true, false, true} gives 1, 0, 1, which takes out green.
    std::ranges::copy(params.channelsEnabled, constants.vChannelGains.v);
    constants.emptyColor =
        GetEmptyColor(layers.covers, constants.vChannelGains * params.flBrightness);
    const CCorrectionImages::Textures_t corrections = m_corrections.Prepare(params, constants);

    // Of the triangles that show whole, and of those that the panel mask reaches.
    Shaders_t whole{PS_DistortScene0, PS_Distort, PS_DistortGamma, PS_DistortLayered};
    Shaders_t masked{PS_DistortScene0Masked, PS_DistortMasked, PS_DistortGammaMasked,
                     PS_DistortLayeredMasked};
    // Corrections come first: their set serves achromatic and undistorted frames too, and even an
    // empty scene gets a correcting shader.
    if (corrections.IsAnyUsed()) {
        whole = {PS_DistortMc, PS_DistortMc, PS_DistortGammaMc, PS_DistortLayeredMc};
        masked = {PS_DistortMcMasked, PS_DistortMcMasked, PS_DistortGammaMcMasked,
                  PS_DistortLayeredMcMasked};
    } else if (m_surfaces.IsAchromatic() || params.bNoDistortion) {
        whole = {PS_DistortScene0, PS_DistortAchromatic, PS_DistortAchromaticGamma,
                 PS_DistortAchromaticLayered};
        masked = {PS_DistortScene0Masked, PS_DistortAchromaticMasked,
                  PS_DistortAchromaticGammaMasked, PS_DistortAchromaticLayeredMasked};
    } else if (layers.covers.IsClear() && params.flBrightness == 1 &&
               params.channelsEnabled == std::array{true, true, true}) {
        // Only a scene whose colours nothing changes, by cover, brightness or channel, may take
        // this shader.
        whole.eGammaScene = PS_DistortScene;
        masked.eGammaScene = PS_DistortSceneMasked;
    }

    const DistortionSurface_t& surface = m_surfaces[layers.eEye];
    // Without the lens, nothing is masked. With the mask, even one colour goes through the lens's
    // mesh, whose triangles that the mask reaches draw through it, and whose hidden ones stay
    // black.
    IVRRenderer::Texture* pMask = params.bNoDistortion ? nullptr : m_surfaces.GetPanelMaskTexture();
    const bool bThroughLens =
        !params.bNoDistortion && (layers.pSystemLayer || !IsSceneHidden(layers) || pMask);
    DrawDesc draw = m_resources.states.Describe(EBlend::Opaque);
    SetMesh(draw, bThroughLens ? surface.warpMesh.buffers : m_surfaces.GetFlatMesh(),
            sizeof(VRRenderer::WarpVertex_t));
    draw.pTextures[Slot_Mura] = corrections.pMura;
    draw.pTextures[Slot_GhostTable] = corrections.pGhostTable;
    draw.pTextures[Slot_LastFrame] = corrections.pLastFrame;

    IVRRenderer& renderer = m_resources.renderer;
    renderer.SetRenderTargets(std::array{pBackBuffer, corrections.pThisFrame}, nullptr,
                              surface.viewport);
    constants.unFlags = DistortFlag_OnPanel;
    const uint32_t unIndices = draw.unCount;
    // The mesh lists its whole triangles first. With 6000 indices, 5400 of them whole, this draw
    // takes 0 to 5399, and the masked one below starts at 5400 and takes 600.
    if (bThroughLens)
        draw.unCount = surface.warpMesh.unWholeIndexCount;
    Draw(layers, whole, draw, constants);
    if (bThroughLens && pMask) {
        draw.unFirstIndex = draw.unCount;
        draw.unCount = unIndices - draw.unCount;
        draw.pTextures[Slot_Mask] = pMask;
        Draw(layers, masked, draw, constants);
    }
    // Unbinds pThisFrame, so that later draws into the back buffer leave the stored values alone.
    renderer.SetRenderTarget(pBackBuffer, nullptr, surface.viewport);
}

// Gives a fingerprint only if no scene texture, correction or motion feature takes part. Prepare
// writes into scratch constants merely to learn whether a correction is used. A new input that
// alters a picture without a scene has to be added here, or two different pictures would compare
// equal.
std::optional<CDrawFingerprint> CDistortPass::SketchOnPanel(const EyeLayers_t& layers,
                                                            const DistortParams_t& params) const {
    DistortConstants_t scratch;
    const bool bHasScene = std::ranges::any_of(layers.scene.byEntry, std::identity{});
    if (bHasScene || m_corrections.Prepare(params, scratch).IsAnyUsed() ||
        params.bMotionSmoothing || params.unMotionVectorDebugMode != 0) {
        return std::nullopt;
    }
    CDrawFingerprint fingerprint;
    fingerprint.Add(layers.eEye);
    fingerprint.Add(layers.eSceneMapping);
    fingerprint.Add(layers.xfStandingFromTracking);
    fingerprint.Add(layers.pSystemLayer);
    fingerprint.Add(layers.covers);
    fingerprint.Add(m_surfaces[layers.eEye].viewport);
    fingerprint.Add(params.bNoDistortion);
    fingerprint.Add(params.flBrightness);
    fingerprint.Add(params.channelsEnabled);
    return fingerprint;
}

void CDistortPass::DrawFlat(const EyeLayers_t& layers, const FlatView_t& view) const {
    // The ramp's first value doubles as the switch: 0 overwrites the target, anything else blends
    // with it.
    const bool bBlended = view.vAlphaRamp.v[0] != 0;
    DrawDesc draw = m_resources.states.Describe(bBlended ? EBlend::Premultiplied : EBlend::Opaque);
    SetMesh(draw, m_surfaces.GetFlatMesh(), sizeof(VRRenderer::WarpVertex_t));
    m_resources.renderer.SetRenderTarget(view.pTarget, nullptr, view.viewport);
    Draw(layers, {PS_DistortNone, PS_DistortNone, PS_DistortNoneGamma, PS_DistortNoneLayered}, draw,
         {.vSourceRect = view.vSourceRect, .vAlphaRamp = view.vAlphaRamp});
}

// Takes the draw and the constants by value, so what it sets for one set of shaders does not reach
// the caller's next call.
void CDistortPass::Draw(const EyeLayers_t& layers, const Shaders_t& shaders, DrawDesc draw,
                        DistortConstants_t constants) const {
    // A lens may have no triangle that shows whole, or none that the mask reaches.
    if (draw.unCount == 0)
        return;
    IVRRenderer& renderer = m_resources.renderer;
    IVRRenderer::ConstantBuffer* pConstants = m_surfaces[layers.eEye].distortConstants;
    constants.matTrackingFromStanding =
        Matrix44_Transpose(Matrix34_InvertRigidTo44(layers.xfStandingFromTracking));
    constants.eSceneMapping = layers.eSceneMapping;
    constants.sceneCover = layers.covers.scene;
    constants.viewCover = layers.covers.view;

    draw.eVertexShader = layers.pSystemLayer ? VS_DistortLayered : VS_Distort;
    draw.pVSConstantBuffers = {pConstants, m_latch.GetConstants(layers.eEye),
                               m_scene.GetIndexBlock()};
    draw.pPSConstantBuffers = {pConstants};
    draw.pTextures[Slot_SystemLayer] = layers.pSystemLayer;
    draw.pSamplers = {m_resources.states[ESampler::BilinearClamp]};
    const auto drawWith = [&](EPixelShader eShader) {
        // A system layer overrides the choice, even for a hidden scene: shaders.eLayered then
        // draws every case.
        draw.ePixelShader = layers.pSystemLayer ? shaders.eLayered : eShader;
        renderer.UpdateConstantBuffer(pConstants, &constants);
        renderer.Draw(draw, "Distort");
    };
    if (IsSceneHidden(layers))
        return drawWith(shaders.eNoScene);

    // Which texture is current may be decided on the GPU, so every entry that has one is drawn,
    // and DistortFlag_OnlyCurrentEntry marks such draws.
    for (uint32_t unEntry = 0; unEntry < layers.scene.byEntry.size(); ++unEntry) {
        IVRRenderer::Texture* pTexture = layers.scene.byEntry[unEntry];
        if (!pTexture)
            continue;
        const bool bGamma =
            renderer.TextureRequiresGammaConversion(pTexture, layers.scene.eColorSpace);
        constants.unEntry = unEntry;
        // Of the old flags only the panel's survives; otherwise a gamma flag set for entry 0 would
        // still hold for a linear entry 1.
        constants.unFlags = (constants.unFlags & DistortFlag_OnPanel) |
                            (layers.scene.bChosenOnGpu ? DistortFlag_OnlyCurrentEntry : 0u) |
                            (bGamma ? DistortFlag_SceneIsGamma : 0u);
        // Half a texel in texture coordinates: 0.00025 for a texture 2000 wide.
        constants.vHalfTexel = {{0.5f / pTexture->unWidth, 0.5f / pTexture->unHeight}};
        draw.pVSConstantBuffers.back() = m_scene.GetEyeRecord(layers.eEye, unEntry);
        draw.pTextures[Slot_Scene] = pTexture;
        drawWith(bGamma ? shaders.eGammaScene : shaders.eLinearScene);
    }
}
