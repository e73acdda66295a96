#include "scenemixer/passes/skyboxpass.h"

#include "scenemixer/passes/eyetransforms.h"
#include "scenemixer/passes/overlaypass.h"

using namespace vr;

namespace {

/// Metres: well within the far plane.
constexpr float k_flCubeSize = 100;

} // namespace

void DrawSkybox(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& skybox) {
    if (skybox.textures[0] == 0)
        return;
    const RenderFrameState& frame = canvas.frame;
    HmdMatrix34_t xfSky = frame.xfStandingFromTracking;
    Matrix34_SetTranslation(xfSky, Matrix34_GetTranslation(Matrix34_FromMatrix44(
                                       ComputeEyePose(canvas.eEye, frame, false))));

    const bool bCube = skybox.textures[2] != 0;
    const uint32_t unPanorama = skybox.textures[1] != 0 && canvas.eEye == Eye_Right ? 1 : 0;
    OverlayRenderEntry face;
    face.unFlags = VROverlayFlags_IgnoreTextureAlpha;
    face.color = {skybox.flColorMult, skybox.flColorMult, skybox.flColorMult,
                  frame.bHasTexture ? 1 - frame.flSceneVisibility : 1};
    face.eStereoscopy = bCube ? OverlayStereoscopy_FromFlags : OverlayStereoscopy_Panorama;
    for (uint32_t unFace = 0; unFace < skybox.textures.size(); ++unFace) {
        face.ulTexture = skybox.textures[bCube ? unFace : unPanorama];
        face.eColorSpace = skybox.colorSpaces[bCube ? unFace : unPanorama];
        face.panel.pose = xfSky * Matrix34_FromScale({{k_flCubeSize, k_flCubeSize, k_flCubeSize}}) *
                          Matrix34_FromMatrix44(GetSkyboxFaceMatrix(unFace, {}));
        DrawOverlay(canvas, cache, face, xfSky);
    }
}
