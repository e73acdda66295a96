#pragma once

#include "scenemixer/passes/gridmesh.h"
#include "tandril/distortion.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <functional>
#include <optional>

struct PanelMaskCreateInfo_t {
    uint32_t unEyeWidth = 0; ///< In pixels of the panel.
    uint32_t unEyeHeight = 0;
    PerEye_t<vr::HiddenAreaMesh_t> outlines{}; ///< Line loops.
    /// As VRRenderer::BatchedComputeDistortion.
    std::function<bool(vr::EVREye, vr::EVRDistortionChannel, bool bOutputNdc,
                       std::span<const vr::DistortionCoordinate_t>,
                       std::span<vr::DistortionCoordinate_t>)>
        pComputeDistortion;
};

/// The shape of what the lenses show of the panel, for each eye and colour. Light from the rest
/// would only scatter in the lens.
class CPanelMask {
public:
    static constexpr uint32_t k_unChannels = 3;

    /// Logs a failure.
    bool Init(const PanelMaskCreateInfo_t& info);

    /// Covers the eye's viewport outside the shape, in clip space; a vertex's u is its opacity.
    /// The vignette fades in towards the edge over that fraction of the viewport's width.
    /// Empty for a headset without an outline.
    Mesh_t<MeshVertex_t> BuildMesh(vr::EVREye eEye, uint32_t unChannel,
                                   float flVignetteWidth) const;

    /// Whether the mask of every colour covers the whole triangle, a few pixels in from its edge,
    /// so that nothing drawn there can show. Clip space.
    bool HidesTriangle(vr::EVREye eEye, std::span<const vr::HmdVector2_t, 3> triangle) const;

    /// For each colour, the polygon of clip space inside which its mask, with that vignette,
    /// darkens nothing; none for a colour without a mask. Empty where the mask's spokes turn back,
    /// so that its triangles may reach inside.
    using UnmaskedShapes_t = std::array<std::optional<std::vector<vr::HmdVector2_t>>, k_unChannels>;
    UnmaskedShapes_t GetUnmaskedShapes(vr::EVREye eEye, float flVignetteWidth) const;
    /// Whether the triangle lies inside every colour's shape, a few pixels in from its edge, so
    /// that the mask leaves all that is drawn there as it is.
    bool ShowsTriangleWhole(const UnmaskedShapes_t& shapes,
                            std::span<const vr::HmdVector2_t, 3> triangle) const;

private:
    /// Where the mask's spokes begin: at the centre of the outline, a vignette's width in from it.
    std::vector<vr::HmdVector3_t> BuildInnerRing(vr::EVREye eEye, uint32_t unChannel,
                                                 float flVignetteWidth) const;

    PerEye_t<std::array<std::vector<vr::DistortionCoordinate_t>, k_unChannels>> m_outlines;
    float m_flAspect = 1; ///< The viewport's height over its width.
    PerEye_t<std::array<std::vector<vr::HmdVector2_t>, k_unChannels>> m_shapes; ///< The same.
    float m_flMargin = 0; ///< A few pixels, in clip space.
};
