/*
 * Draws an overlay's panel for the eye of the canvas. DrawOverlay first settles which part of the
 * image the eye sees, how opaque the panel is and whether its pose is usable, and returns before
 * it looks for a texture if nothing would show. It then narrows the texture bounds from the slot's
 * to the panel's to the eye's, fills the constants and picks shaders and mesh to suit.
 * FindOverlayTexture and GetOverlayTextureBounds can be called apart from it, and have to agree on
 * when a render model's texture stands in for the overlay's.
 */
#include "scenemixer/passes/overlaypass.h"

#include "scenemixer/passes/covers.h"

#include <numbers>

using namespace vr;

namespace {

/// PanelConstants of panelconstants.glsl.
struct PanelConstants_t {
    // Transposed, as the T says; DrawOverlay transposes the matrix when it fills this in.
    HmdMatrix44_t matPanoramaFromStandingT;
    VRTextureBounds_t subRectangle;
    VRTextureBounds_t textureBounds;
    VRTextureBounds_t textureLimits; ///< The centres of the outermost texels.
    HmdColor_t backColor;            ///< Premultiplied.
    HmdVector2_t vSize;
    float flBendAngle;
    float flPitch;
    uint32_t bPremultiplied;
    uint32_t bIgnoreAlpha;
    uint32_t bTextureIsGamma;
    uint32_t bMirrored; ///< The pose turns the winding around.
    uint32_t bHighQualityFilter;
    std::array<uint32_t, 7> padding{};
};
// The members come to 164 bytes and the padding adds 28, which makes 192, a multiple of the 16
// bytes that constant buffers are sized in. A new member has to take its room from the padding and
// be matched in the shader's block.
static_assert(sizeof(PanelConstants_t) == 192);

// A mode set on the entry wins over the flags. Among the flags the first in the table wins, so
// side by side goes before panorama when both are set. With none of them set the result is still
// OverlayStereoscopy_FromFlags, which GetEyePart shows whole to both eyes.
EOverlayStereoscopy GetStereoscopy(const OverlayRenderEntry& entry) {
    constexpr std::pair<VROverlayFlags, EOverlayStereoscopy> k_byFlag[] = {
        {VROverlayFlags_SideBySide_Parallel, OverlayStereoscopy_SideBySideParallel},
        {VROverlayFlags_SideBySide_Crossed, OverlayStereoscopy_SideBySideCrossed},
        {VROverlayFlags_Panorama, OverlayStereoscopy_Panorama},
        {VROverlayFlags_StereoPanorama, OverlayStereoscopy_StereoPanorama},
    };
    for (const auto& [eFlag, eStereoscopy] : k_byFlag) {
        if (entry.eStereoscopy == OverlayStereoscopy_FromFlags && (entry.unFlags & eFlag))
            return eStereoscopy;
    }
    return entry.eStereoscopy;
}

/// The part of the image that the eye sees, if any.
std::optional<VRTextureBounds_t> GetEyePart(EOverlayStereoscopy eStereoscopy, EVREye eEye) {
    // Where the eye's half begins: the left eye gets 0 to 0.5 and the right eye 0.5 to 1. Crossed
    // images swap this, so there the left eye gets 0.5 to 1.
    const float flStart = eEye == Eye_Left ? 0 : 0.5f;
    switch (eStereoscopy) {
    case OverlayStereoscopy_SideBySideParallel:
        return {{flStart, 0, flStart + 0.5f, 1}};
    case OverlayStereoscopy_SideBySideCrossed:
        return {{0.5f - flStart, 0, 1 - flStart, 1}};
    // The two images lie one above the other, so the split is along v and the whole width is kept.
    case OverlayStereoscopy_StereoPanorama:
        return {{0, flStart, 1, flStart + 0.5f}};
    // No value for the other eye makes DrawOverlay skip the panel there.
    case OverlayStereoscopy_LeftEyeOnly:
        return eEye == Eye_Left ? std::optional(k_fullTextureBounds) : std::nullopt;
    case OverlayStereoscopy_RightEyeOnly:
        return eEye == Eye_Right ? std::optional(k_fullTextureBounds) : std::nullopt;
    default:
        return k_fullTextureBounds;
    }
}

VRTextureBounds_t GetPartOf(const VRTextureBounds_t& whole, const VRTextureBounds_t& part) {
    return {
        std::lerp(whole.uMin, whole.uMax, part.uMin), std::lerp(whole.vMin, whole.vMax, part.vMin),
        std::lerp(whole.uMin, whole.uMax, part.uMax), std::lerp(whole.vMin, whole.vMax, part.vMax)};
}

/// Keeps filtering from reaching what lies beside the bounds, such as the other eye's image.
VRTextureBounds_t GetLimits(const VRTextureBounds_t& bounds, const IVRRenderer::Texture& texture) {
    // Half a texel in from either side. With a texture 1000 texels wide, bounds of 0 to 0.5 are
    // limited to 0.0005 to 0.4995.
    const float flHalfU = 0.5f / texture.unWidth;
    const float flHalfV = 0.5f / texture.unHeight;
    // Flipped bounds run from high to low, while the limits need the lesser value first whichever
    // way the image is turned.
    const auto [uLow, uHigh] = std::minmax(bounds.uMin, bounds.uMax);
    const auto [vLow, vHigh] = std::minmax(bounds.vMin, bounds.vMax);
    return {uLow + flHalfU, vLow + flHalfV, uHigh - flHalfU, vHigh - flHalfV};
}

// The sign of the determinant of the pose's axes. A scale of -1 along x alone gives x cross y =
// (0, 0, -1), whose dot product with z is -1, so the pose is mirrored; flipping two axes cancels
// out.
bool IsMirrored(const HmdMatrix34_t& pose) {
    return Vector_Dot(Vector_Cross(Matrix34_GetColumn(pose, 0), Matrix34_GetColumn(pose, 1)),
                      Matrix34_GetColumn(pose, 2)) < 0;
}

// The alpha is the lesser of the two, not their product: a front of 0.5 with a back of 0.8 gives
// 0.5, where multiplying would give 0.4.
HmdColor_t GetBackColor(const HmdColor_t& front, const HmdColor_t& backside) {
    HmdColor_t back = Modulate(front, backside);
    back.a = std::min(front.a, backside.a);
    return back;
}

} // namespace

IVRRenderer::Texture* FindOverlayTexture(CRenderModelCache& cache,
                                         const OverlayRenderEntry& entry) {
    // GetOverlayTextureBounds makes the same test on nTextureId. The two have to change together,
    // or the bounds of one texture would be applied to another.
    if (entry.nTextureId >= 0)
        return cache.FindRenderModelTexture(entry.nTextureId, true);
    // What no overlay owns, such as the sky's faces and the camera's picture, is kept while drawn.
    if (entry.ulOverlay == 0)
        return cache.FindSharedTexture(entry.ulTexture, entry.eColorSpace);
    return cache.GetSharedOverlayTexture(entry.ulOverlay, entry.unTextureSlot, entry.ulTexture,
                                         entry.eColorSpace);
}

VRTextureBounds_t GetOverlayTextureBounds(const OverlayRenderEntry& entry) {
    return GetPartOf(entry.nTextureId < 0 ? entry.slotBounds : k_fullTextureBounds,
                     entry.panel.bounds);
}

void DrawOverlay(CEyeCanvas& canvas, CRenderModelCache& cache, const OverlayRenderEntry& entry,
                 const HmdMatrix34_t& xfPanorama, IVRRenderer::Texture* pMipmapped,
                 bool bHighQualityFilter) {
    const CPassResources& resources = canvas.resources;
    const CurvedPanel& panel = entry.panel;
    const EOverlayStereoscopy eStereoscopy = GetStereoscopy(entry);
    const auto eyePart = GetEyePart(eStereoscopy, canvas.eEye);
    HmdColor_t color = entry.color;
    // Done before the back's colour is derived from this one, so that both sides of a scene
    // overlay fade together.
    if (entry.nSecondaryPass == 0)
        color.a *= canvas.frame.flSceneVisibility;
    // Written as a negated comparison so that an alpha that is no number is turned away too.
    if (!eyePart || !(color.a > 0) || !Matrix34_IsFinite(panel.pose))
        return;

    IVRRenderer::Texture* pTexture = pMipmapped ? pMipmapped : FindOverlayTexture(cache, entry);
    if (!pTexture)
        return;

    // The eye's half is taken last, so it is half of what the panel shows, not half of the whole
    // texture.
    const VRTextureBounds_t bounds = GetPartOf(GetOverlayTextureBounds(entry), *eyePart);
    // Curvature is a fraction of a full turn: 0.25 becomes a bend of about 1.57 radians. The
    // limits are measured in texels of the texture that is really drawn, which may be the
    // mipmapped one.
    const PanelConstants_t constants{
        .matPanoramaFromStandingT =
            Matrix44_Transpose(Matrix34_InvertRigidTo44(Matrix34_RemoveScale(xfPanorama))),
        .subRectangle = entry.subRectangle,
        .textureBounds = bounds,
        .textureLimits = GetLimits(bounds, *pTexture),
        .backColor = Premultiply(GetBackColor(color, entry.backsideColor)),
        .vSize = {{panel.flWidth, panel.flHeight}},
        .flBendAngle = 2 * std::numbers::pi_v<float> * panel.flCurvature,
        .flPitch = panel.flPitch,
        .bPremultiplied = (entry.unFlags & VROverlayFlags_IsPremultiplied) != 0,
        .bIgnoreAlpha = (entry.unFlags & VROverlayFlags_IgnoreTextureAlpha) != 0,
        .bTextureIsGamma =
            resources.renderer.TextureRequiresGammaConversion(pTexture, entry.eColorSpace),
        .bMirrored = IsMirrored(panel.pose),
        .bHighQualityFilter = bHighQualityFilter};
    canvas.SetConstants(resources.overlayConstants, constants);

    const bool bPanorama = eStereoscopy == OverlayStereoscopy_Panorama ||
                           eStereoscopy == OverlayStereoscopy_StereoPanorama;
    DrawDesc draw = resources.states.Describe(EBlend::Premultiplied, EDepthTest::TestOnly);
    draw.eVertexShader = VS_GeomCurved;
    // The panorama is settled first, so a gamma texture on a panorama does not get the simplified
    // gamma shader; bTextureIsGamma is in the constants for it.
    draw.ePixelShader = bPanorama                   ? PS_DistortPanorama
                        : constants.bTextureIsGamma ? PS_DistortGeomSimplifiedGamma
                                                    : PS_DistortGeom;
    draw.pVSConstantBuffers[1] = draw.pPSConstantBuffers[1] = resources.overlayConstants;
    draw.pTextures[0] = pTexture;
    draw.pSamplers[0] = resources.states[ESampler::TrilinearClamp];
    // A bend can show only where the mesh has vertices, so a curved panel takes the overlay grid.
    // On a canvas that is on the panel, flat overlays take it as well.
    if (panel.flCurvature != 0 || canvas.IsOnPanel()) {
        SetMesh(draw, resources.meshes.overlayGrid, sizeof(MeshVertex_t));
    } else {
        SetMesh(draw, resources.meshes.grids.front().plain, sizeof(MeshVertex_t));
    }
    // Premultiplied to suit the blend state chosen above, and after the fade, so that the colour
    // is scaled by the final alpha.
    canvas.Draw(draw, panel.pose, Premultiply(color), "Overlay");
}
