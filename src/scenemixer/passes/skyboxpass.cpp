/*
 * Draws the sky on the six faces of a cube centred on the eye. Draw chooses the eye's textures and
 * the opacity, then either hands each face to the overlay pass with its picture, or goes through
 * DrawOnDome, where the same faces only cover the view and a shader gets the dome's shape in a
 * constant buffer. Because the cube goes wherever the eye goes, the plain sky shows no parallax;
 * the dome's constants are given in standing space, so its picture does.
 */
#include "scenemixer/passes/skyboxpass.h"

#include "scenemixer/passes/covers.h"
#include "scenemixer/passes/eyetransforms.h"
#include "scenemixer/passes/overlaypass.h"

using namespace vr;

namespace {

/// Metres: well within the far plane.
constexpr float k_flCubeSize = 100;

/// What the eye's ray may meet below the horizon.
enum class EDomeFloor : uint32_t { None, Drawn, Omitted };

/// DomeConstants of domeconstants.glsl.
struct DomeConstants_t {
    HmdMatrix44_t matPanoramaFromStandingT;
    std::array<float, 4> camera; ///< Standing space: where the panorama was taken.
    std::array<float, 4> dome;   ///< Its centre on the floor, and its radius.
    EDomeFloor eFloor;
    uint32_t bTextureIsGamma;
    uint32_t bCube;
    uint32_t padding = 0;
};
// 64 bytes of matrix and three rows of 16; the padding fills the last row, as constant buffers are
// laid out in rows of 16 bytes.
static_assert(sizeof(DomeConstants_t) == 112);

/// Where the panorama is put back: the camera over its floor point with the settings' dome, or the
/// sky dome around the standing origin with its horizon at the camera's height.
DomeConstants_t DescribeDome(const Skybox_t& skybox) {
    // Leaves the matrix and the two flags at zero for DrawOnDome to fill. A camera height of 1.6
    // with offsets 1 and 2 gives the camera (1, 1.6, 2) and the dome's centre (1, 0, 2).
    const DomeProjection_t& dome = skybox.dome;
    if (dome.IsOn())
        return {.camera = {dome.flOffsetX, dome.flCameraHeight, dome.flOffsetZ, 0},
                .dome = {dome.flOffsetX, 0, dome.flOffsetZ, std::max(dome.flRadius, 0.0f)},
                .eFloor = dome.bOmitFloor ? EDomeFloor::Omitted : EDomeFloor::Drawn};
    return {.camera = {0, skybox.horizonHeight.value_or(0), 0, 0},
            .dome = {0, 0, 0, CSkyboxPass::k_flSkyDomeRadius},
            .eFloor = EDomeFloor::None};
}

/// The six faces of the cube around the eye, in the skybox's frame.
HmdMatrix34_t GetFacePose(const HmdMatrix34_t& xfSky, uint32_t unFace) {
    // Applies from right to left: the face is placed on the unit cube, enlarged, then turned and
    // moved with the sky.
    return xfSky * Matrix34_FromScale({{k_flCubeSize, k_flCubeSize, k_flCubeSize}}) *
           Matrix34_FromMatrix44(GetSkyboxFaceMatrix(unFace, {}));
}

} // namespace

void CSkyboxPass::Draw(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& skybox) {
    if (skybox.textures[0] == 0)
        return;
    const RenderFrameState& frame = canvas.frame;
    HmdMatrix34_t xfSky = frame.xfStandingFromTracking;
    // Keeps the rotation to standing space but swaps its position for the eye's, which puts the
    // cube's centre at the eye.
    Matrix34_SetTranslation(xfSky, Matrix34_GetTranslation(Matrix34_FromMatrix44(
                                       ComputeEyePose(canvas.eEye, frame, false))));

    // A third texture marks a cube. With two, the right eye takes the second panorama; with one,
    // both eyes share the first.
    const bool bCube = skybox.textures[2] != 0;
    const uint32_t unPanorama = skybox.textures[1] != 0 && canvas.eEye == Eye_Right ? 1 : 0;
    // The sky fills in what the scene gives up: at a scene visibility of 0.25 its alpha is 0.75,
    // and without a scene it is 1.
    const HmdColor_t color{skybox.flColorMult, skybox.flColorMult, skybox.flColorMult,
                           frame.bHasTexture ? 1 - frame.flSceneVisibility : 1};
    if (skybox.dome.IsOn() || skybox.horizonHeight) {
        std::array<IVRRenderer::Texture*, 6> faces{};
        for (uint32_t unFace = 0; unFace < (bCube ? faces.size() : 1); ++unFace) {
            const uint32_t unTexture = bCube ? unFace : unPanorama;
            if (skybox.textures[unTexture] != 0)
                faces[unFace] = cache.FindSharedTexture(skybox.textures[unTexture],
                                                        skybox.colorSpaces[unTexture]);
        }
        // Until the first texture can be found nothing is drawn, rather than the infinitely far
        // sky for a few frames.
        if (faces[0])
            DrawOnDome(canvas, faces, bCube, skybox.colorSpaces[bCube ? 0 : unPanorama], skybox,
                       color, xfSky);
        return;
    }

    OverlayRenderEntry face;
    face.unFlags = VROverlayFlags_IgnoreTextureAlpha;
    face.color = color;
    face.eStereoscopy = bCube ? OverlayStereoscopy_FromFlags : OverlayStereoscopy_Panorama;
    // A panorama goes onto all six faces as the same texture; a cube has one texture for each.
    for (uint32_t unFace = 0; unFace < skybox.textures.size(); ++unFace) {
        face.ulTexture = skybox.textures[bCube ? unFace : unPanorama];
        face.eColorSpace = skybox.colorSpaces[bCube ? unFace : unPanorama];
        face.panel.pose = GetFacePose(xfSky, unFace);
        DrawOverlay(canvas, cache, face, xfSky);
    }
}

void CSkyboxPass::DrawOnDome(CEyeCanvas& canvas, const std::array<IVRRenderer::Texture*, 6>& faces,
                             bool bCube, EColorSpace eColorSpace, const Skybox_t& skybox,
                             const HmdColor_t& color, const HmdMatrix34_t& xfSky) {
    if (!(color.a > 0))
        return;
    const CPassResources& resources = canvas.resources;
    // Stays empty after a failure, so the next dome drawn tries again.
    if (!m_constants) {
        m_constants = {resources.renderer,
                       resources.renderer.CreateConstantBuffer(sizeof(DomeConstants_t))};
        if (!m_constants) {
            LogInfo("Failed to create the sky dome's constant buffer\n");
            return;
        }
    }
    DomeConstants_t constants = DescribeDome(skybox);
    // The rigid inverse holds only for a rotation and a translation, hence the scale is removed
    // first.
    constants.matPanoramaFromStandingT =
        Matrix44_Transpose(Matrix34_InvertRigidTo44(Matrix34_RemoveScale(xfSky)));
    // Judged by the first face alone and applied to the whole cube.
    constants.bTextureIsGamma =
        resources.renderer.TextureRequiresGammaConversion(faces[0], eColorSpace);
    constants.bCube = bCube;
    canvas.SetConstants(m_constants, constants);

    DrawDesc draw = resources.states.Describe(EBlend::Premultiplied, EDepthTest::TestOnly);
    draw.eVertexShader = VS_GeomSpherical;
    // A radius of 0 means a sky without a distance and takes the other shader; the sky dome, at 60
    // metres, takes this one.
    draw.ePixelShader =
        constants.dome[3] > 0 ? PS_DistortPanoramaDomeRadius : PS_DistortPanoramaDome;
    draw.pPSConstantBuffers[1] = m_constants;
    for (size_t i = 0; i < faces.size(); ++i)
        draw.pTextures[i] = faces[i] ? faces[i] : resources.transparentBlack.Get();
    // A panorama's longitude goes on around its back.
    draw.pSamplers[0] =
        resources.states[bCube ? ESampler::BilinearClamp : ESampler::PanoramaBilinear];
    // On the panel the lens bends straight edges, so they need the finer grid.
    SetMesh(draw,
            canvas.IsOnPanel() ? resources.meshes.overlayGrid
                               : resources.meshes.grids.front().plain,
            sizeof(MeshVertex_t));
    for (uint32_t unFace = 0; unFace < 6; ++unFace)
        canvas.Draw(draw, GetFacePose(xfSky, unFace), Premultiply(color), "Sky Dome");
}
