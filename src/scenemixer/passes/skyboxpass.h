#pragma once

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "scenemixer/passes/systemlayerframeparams.h"

/// Draws the skybox around the eye, as far as the scene has faded out: infinitely far, or a
/// panorama on its dome.
class CSkyboxPass {
public:
    /// Metres from the standing origin to the sky dome, on which the horizon height is seen.
    static constexpr float k_flSkyDomeRadius = 60;

    void Draw(CEyeCanvas& canvas, CRenderModelCache& cache, const Skybox_t& skybox);

private:
    /// The faces of a cube, or a panorama in the first.
    void DrawOnDome(CEyeCanvas& canvas, const std::array<IVRRenderer::Texture*, 6>& faces,
                    bool bCube, vr::EColorSpace eColorSpace, const Skybox_t& skybox,
                    const vr::HmdColor_t& color, const vr::HmdMatrix34_t& xfSky);

    COwnedConstantBuffer m_constants; ///< Made at the first dome.
};
