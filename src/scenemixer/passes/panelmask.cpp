#include "scenemixer/passes/panelmask.h"

#include "scenemixer/passes/passsupport.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/vrrenderer/polygon.h"

#include <algorithm>

using namespace vr;

namespace {

/// Of the image's side. The lens bends the outline's straight edges.
constexpr float k_flLongestEdge = 0.07f;
constexpr size_t k_unMaxOutlinePoints = 4096;
/// From anywhere in the viewport, this far is outside it.
constexpr float k_flBeyondViewport = 4;

std::vector<DistortionCoordinate_t> Subdivide(const HiddenAreaMesh_t& outline) {
    std::vector<DistortionCoordinate_t> points;
    for (uint32_t i = 0; outline.pVertices && i < outline.unCount; ++i) {
        const HmdVector2_t vFrom = MeshPointToUv(outline.pVertices[i]);
        const HmdVector2_t vTo = MeshPointToUv(outline.pVertices[(i + 1) % outline.unCount]);
        const float flSteps = std::ceil(Vector_Distance(vFrom, vTo) / k_flLongestEdge);
        for (float flStep = 0; flStep < flSteps; ++flStep) {
            const auto [u, v] = Vector_Lerp(vFrom, vTo, flStep / flSteps).v;
            points.push_back({u, v});
            if (points.size() > k_unMaxOutlinePoints)
                return {};
        }
    }
    return points;
}

} // namespace

bool CPanelMask::Init(const PanelMaskCreateInfo_t& info) {
    constexpr std::pair<EVRDistortionChannel, const char*> k_channels[k_unChannels] = {
        {DistortionChannel_InverseRed, "red"},
        {DistortionChannel_InverseGreen, "green"},
        {DistortionChannel_InverseBlue, "blue"}};

    m_flAspect = static_cast<float>(info.unEyeHeight) / std::max(info.unEyeWidth, 1u);
    for (const EVREye eEye : k_bothEyes) {
        const std::vector<DistortionCoordinate_t> inImage = Subdivide(info.outlines[eEye]);
        for (uint32_t i = 0; i < k_unChannels; ++i) {
            std::vector<DistortionCoordinate_t>& onPanel = m_outlines[eEye][i];
            onPanel.resize(inImage.size());
            if (!inImage.empty() &&
                !info.pComputeDistortion(eEye, k_channels[i].first, true, inImage, onPanel)) {
                LogWithLevel(LogLevel_Error,
                             "Failed to compute inverse %s distortion parameters!\n",
                             k_channels[i].second);
                return false;
            }
        }
    }
    return true;
}

Mesh_t<MeshVertex_t> CPanelMask::BuildMesh(EVREye eEye, uint32_t unChannel,
                                           float flVignetteWidth) const {
    const std::vector<DistortionCoordinate_t>& outline = m_outlines[eEye][unChannel];
    if (outline.size() < 3)
        return {};

    HmdVector3_t vCenter{};
    for (const DistortionCoordinate_t& point : outline)
        vCenter += HmdVector3_t{{point.u, point.v, 0}} / static_cast<float>(outline.size());

    // A grid whose rows are spokes from the centre, closed by repeating the first.
    const bool bVignette = flVignetteWidth > 0;
    Mesh_t<MeshVertex_t> mesh{.indices = BuildGridIndices(bVignette ? 3 : 2, outline.size() + 1)};
    for (size_t i = 0; i <= outline.size(); ++i) {
        const DistortionCoordinate_t& point = outline[i % outline.size()];
        const HmdVector3_t vSpoke = HmdVector3_t{{point.u, point.v, 0}} - vCenter;
        if (bVignette) {
            const float flLengthInWidths = std::hypot(vSpoke.v[0], vSpoke.v[1] * m_flAspect) / 2;
            const float flInner = std::max(1 - flVignetteWidth / flLengthInWidths, 0.0f);
            mesh.vertices.push_back({vCenter + vSpoke * flInner, {{0, 0}}});
        }
        mesh.vertices.push_back({vCenter + vSpoke, {{1, 0}}});
        mesh.vertices.push_back(
            {vCenter + vSpoke + Vector_Normalize(vSpoke) * k_flBeyondViewport, {{1, 0}}});
    }
    return mesh;
}
