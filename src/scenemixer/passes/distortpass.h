#pragma once

#include "scenemixer/passes/correctionimages.h"
#include "scenemixer/passes/covers.h"
#include "scenemixer/passes/drawfingerprint.h"
#include "scenemixer/passes/latelatch.h"
#include "scenemixer/passes/passresources.h"
#include "scenemixer/passes/scenetextures.h"

/// What an eye's picture is made of, from the bottom up: the scene, its cover, the system layer
/// and the cover of the view.
struct EyeLayers_t {
    vr::EVREye eEye = vr::Eye_Left;
    CSceneTextures::Eye_t scene;
    ESceneMapping eSceneMapping = ESceneMapping::Reprojected;
    vr::HmdMatrix34_t xfStandingFromTracking = k_identityMatrix34;
    IVRRenderer::Texture* pSystemLayer = nullptr;
    Covers_t covers;
};

/// A rectangle of an eye's picture without the lens, for people who are not wearing the headset.
struct FlatView_t {
    IVRRenderer::Texture* pTarget = nullptr; ///< An sRGB one.
    Viewport_t viewport;
    vr::HmdVector4_t vSourceRect{{1, 1, 0, 0}}; ///< Scale and offset, in clip space.
    vr::HmdVector2_t vAlphaRamp{{0, 1}};        ///< See DistortConstants_t.
};

/// Composes an eye's layers and turns them to the latched pose, in one draw.
class CDistortPass {
public:
    CDistortPass(const CPassResources& resources, const CDistortionSurfaces& surfaces,
                 const CSceneTextures& scene, const CLateLatch& latch,
                 const CCorrectionImages& corrections)
        : m_resources(resources), m_surfaces(surfaces), m_scene(scene), m_latch(latch),
          m_corrections(corrections) {}

    /// Through the lens and the panel mask onto the eye's part of the back buffer, which stays the
    /// target.
    void DrawOnPanel(const EyeLayers_t& layers, const DistortParams_t& params,
                     IVRRenderer::Texture* pBackBuffer) const;
    /// What DrawOnPanel would draw, but for the latched pose and the
    /// content of the system layer's texture. Empty where the picture depends on more: on the
    /// application's frame, on the panel's last picture, or on motion.
    std::optional<CDrawFingerprint> SketchOnPanel(const EyeLayers_t& layers,
                                                  const DistortParams_t& params) const;
    void DrawFlat(const EyeLayers_t& layers, const FlatView_t& view) const;

private:
    struct Shaders_t;

    void Draw(const EyeLayers_t& layers, const Shaders_t& shaders, DrawDesc draw,
              DistortConstants_t constants) const;

    const CPassResources& m_resources;
    const CDistortionSurfaces& m_surfaces;
    const CSceneTextures& m_scene;
    const CLateLatch& m_latch;
    const CCorrectionImages& m_corrections;
};
