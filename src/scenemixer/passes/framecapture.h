#pragma once

#include "scenemixer/passes/distortpass.h"
#include "scenemixer/passes/systemlayertextures.h"
#include "vrcommon/images/image.h"

/// Pictures of the last frame, for screenshots and for debugging. Each waits for the GPU.
class CFrameCapture {
public:
    CFrameCapture(IVRRenderer& renderer, const CDistortPass& distort, const CSceneTextures& scene,
                  const CSystemLayerTextures& systemLayer)
        : m_renderer(renderer), m_distort(distort), m_scene(scene), m_systemLayer(systemLayer) {}

    /// The crop is of the eye's image, whatever part of its texture that is.
    std::optional<Image_t> GetTexture(vr::EVREye eEye, const vr::VRTextureBounds_t& crop) const;
    void DumpTextures(const char* pchPathPrefix, bool bAllLayers, bool bRaw);

private:
    IVRRenderer& m_renderer;
    const CDistortPass& m_distort;
    const CSceneTextures& m_scene;
    const CSystemLayerTextures& m_systemLayer;
    uint32_t m_unRawFrame = 0;
};
