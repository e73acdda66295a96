/*
 * Gives the driver one eye's scene, system layer or both as numbered layers, each with a head pose
 * in raw tracking space. The left eye's call picks the layer mode and the right eye's call reuses
 * it from m_eLayerMode, so the left eye has to be submitted first in a frame.
 */
#include "scenemixer/passes/driverdirectpass.h"

#include "tandril/internal/driverdirectinternal.h"

using namespace vr;

void CDriverDirectPass::Submit(EVREye eEye, const RenderFrameState& frame, bool bSystemLayerDrawn) {
    using enum EDriverDirectLayerMode;
    const SceneLayer_t& layer = m_scene.GetLayer(eEye);
    // A hidden scene is submitted too: the driver's answer tells the application its next texture.
    if (eEye == Eye_Left)
        m_eLayerMode = !layer.HasTexture() ? SystemLayer
                       : bSystemLayerDrawn ? SceneAndSystemLayer
                                           : Scene;

    const HmdMatrix34_t xfRawFromStanding = Matrix34_InvertRigid(frame.xfStandingFromRaw);
    uint32_t unLayer = 0;
    if (m_eLayerMode != SystemLayer) {
        // The right eye follows the left eye's mode, so it can come here without a texture of its
        // own; its depth texture is then 0.
        m_driver.SubmitLayer(
            unLayer++, eEye,
            {.ulColorTexture = layer.GetColorTexture(),
             .ulDepthTexture =
                 layer.HasTexture() ? layer.textures.rulDepth[layer.textures.unIndex] : 0,
             .bounds = layer.bounds,
             .matProjection = layer.matProjection,
             .xfHeadPose = xfRawFromStanding * m_scene.GetHeadPose(eEye)},
            layer.flPredictedDisplayTime);
    }
    // unLayer is still 0 when the system layer goes alone, and 1 above a scene.
    if (m_eLayerMode != Scene) {
        m_driver.SubmitLayer(unLayer, eEye,
                             {.ulColorTexture = m_systemLayer.GetResolveTextureSharedHandle(eEye),
                              .bounds = k_fullTextureBounds,
                              .matProjection = m_surfaces[eEye].matSystemProjection,
                              .xfHeadPose = xfRawFromStanding * frame.xfHead},
                             frame.flTargetDisplayTime);
    }
}
