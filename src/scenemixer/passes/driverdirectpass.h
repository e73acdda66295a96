#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/passtypes.h"
#include "scenemixer/passes/scenetextures.h"
#include "scenemixer/passes/systemlayertextures.h"

/// In place of the distortion pass, hands each eye's layers to a driver that composes by itself.
/// Such a driver knows no fades, so the system layer carries them.
class CDriverDirectPass {
public:
    CDriverDirectPass(vr::IVRDriverDirectInternal& driver, const CDistortionSurfaces& surfaces,
                      const CSceneTextures& scene, const CSystemLayerTextures& systemLayer)
        : m_driver(driver), m_surfaces(surfaces), m_scene(scene), m_systemLayer(systemLayer) {}

    /// The left eye decides which layers both get.
    void Submit(vr::EVREye eEye, const RenderFrameState& frame, bool bSystemLayerDrawn);
    EDriverDirectLayerMode GetLayerMode() const { return m_eLayerMode; }

private:
    vr::IVRDriverDirectInternal& m_driver;
    const CDistortionSurfaces& m_surfaces;
    const CSceneTextures& m_scene;
    const CSystemLayerTextures& m_systemLayer;
    EDriverDirectLayerMode m_eLayerMode = EDriverDirectLayerMode::SystemLayer;
};
