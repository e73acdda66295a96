#pragma once

#include "tandril/distortion.h"
#include "tandril/initerror.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <vector>

/// Where each lens shows the points of the undistorted image, as a table for the CPU and a texture.
/// With it, geometry is drawn straight onto the panel. The tables reach a quarter beyond the image.
class CInverseDistortion {
public:
    static constexpr uint32_t k_unSize = 192;

    /// Scale and offset from clip space to the texture.
    static constexpr float k_flScale = (k_unSize - 1.0f) / k_unSize / 3;
    static constexpr vr::HmdVector4_t k_vTransform{{k_flScale, -k_flScale, 0.5f, 0.5f}};

    vr::EVRInitError CreateTextures(IVRRenderer& renderer);
    /// Null unless they were created.
    IVRRenderer::Texture* GetTexture(vr::EVREye eEye) const { return m_textures[eEye]; }

    /// Asks the lenses anew.
    bool CreateInverseDistortUVs(IVRRenderer& renderer);

    /// Moves a point of clip space. Does nothing without tables.
    void ApplyScreenWarp(vr::EVREye eEye, vr::HmdVector4_t& vPoint) const;

private:
    PerEye_t<COwnedTexture> m_textures;
    PerEye_t<std::vector<vr::DistortionCoordinate_t>> m_tables;
};
