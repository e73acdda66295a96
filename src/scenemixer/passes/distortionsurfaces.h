#pragma once

#include "scenemixer/passes/inversedistortion.h"
#include "scenemixer/passes/panelmask.h"
#include "scenemixer/passes/passresources.h"
#include "scenemixer/passes/shaderconstants.h"
#include "scenemixer/passes/warpmesh.h"

/// What one eye's lens and panel are like.
struct DistortionSurface_t {
    /// How shading may thin out with the distance from the lens's centre.
    struct Fsr_t {
        int16_t nCenterX = 0; ///< In pixels of the display.
        int16_t nCenterY = 0;
        float flXAtten = 0;
        float flYAtten = 0;
        std::array<float, 3> thresholds{};
    };

    VRRenderer::WarpMesh_t warpMesh;
    COwnedConstantBuffer distortConstants;
    std::array<CSGMeshBuffers, CPanelMask::k_unChannels> panelMasks;
    Viewport_t viewport;
    Fsr_t fsr;

    vr::HmdMatrix44_t matSystemProjection = k_identityMatrix44;
    vr::HmdMatrix44_t matCompositorProjection = k_identityMatrix44;
    EyeProjections_t projections;
    // The display's own tangents.
    float flLeft = -1;
    float flRight = 1;
    float flTop = -1;
    float flBottom = 1;
    std::array<vr::HmdVector2_t, 4> sampleOffsets{}; ///< Within a pixel, in texture coordinates.
};

/// Everything about the lenses that does not change from frame to frame.
class CDistortionSurfaces {
public:
    CDistortionSurfaces(const CPassResources& resources, uint32_t unDisplayWidth,
                        uint32_t unDisplayHeight);

    /// At the start, and whenever the lenses change. An eye that fails keeps its mesh.
    bool Create(bool bAchromatic);
    void ReadFsrSettings();

    const DistortionSurface_t& operator[](vr::EVREye eEye) const { return m_surfaces[eEye]; }
    const CSGMeshBuffers& GetFlatMesh() const { return m_flatMesh; }
    /// Of the panel's size: what the panel mask leaves of each colour at each pixel, for the draws
    /// of the warp meshes' part that it reaches. Null without a mask.
    IVRRenderer::Texture* GetPanelMaskTexture() const { return m_panelMaskTexture; }
    bool IsAchromatic() const { return m_bAchromatic; }

    /// Create fills its textures, if they exist by then.
    CInverseDistortion inverse;

private:
    /// Leaves out what the mask hides in every colour, which the panel's clear has made black, and
    /// keeps apart what it reaches.
    bool CreateWarpMesh(vr::EVREye eEye, int32_t nResolution, bool bAchromatic,
                        const CPanelMask* pMask);
    /// Draws the masks' meshes once, as they would darken a white panel.
    bool CreatePanelMaskTexture();
    void ReadProjections(vr::EVREye eEye);
    /// Gives the mask that they were made of, if any.
    std::optional<CPanelMask> CreatePanelMasks();

    const CPassResources& m_resources;
    IVRRenderer& m_renderer;
    const uint32_t m_unDisplayWidth;
    const uint32_t m_unDisplayHeight;
    // These two settings count as they were at the start.
    bool m_bPanelMask;
    float m_flVignetteWidth = 0;

    PerEye_t<DistortionSurface_t> m_surfaces;
    CSGMeshBuffers m_flatMesh;
    COwnedTexture m_panelMaskTexture;
    bool m_bAchromatic = false;
    bool m_bFsrEnabled = false;
};
