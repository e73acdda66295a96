#include "drivers/halden/fovstencilmeshes.h"

#include "tandril/distortion.h"

#include <optional>
#include <vector>

namespace {

struct StencilMesh_t {
    EOvrFovStencilType eStencil;
    vr::EHiddenAreaMeshType eMesh;
};

constexpr StencilMesh_t k_stencilMeshes[] = {
    {OvrFovStencil_HiddenArea, vr::HiddenAreaMesh_Standard},
    {OvrFovStencil_VisibleArea, vr::HiddenAreaMesh_Inverse},
    {OvrFovStencil_BorderLine, vr::HiddenAreaMesh_LineLoop},
};

/// The mesh's points in drawing order: a line loop's vertices as they come, triangles one vertex
/// per index. Null when the runtime gives none or an index lies past the vertices.
std::optional<std::vector<OvrVector2f_t>> ReadStencil(const LibOvrApi_t& api, OvrSession_t session,
                                                      const OvrFovStencilDesc_t& desc,
                                                      bool bLineLoop) {
    OvrFovStencilMeshBuffer_t mesh{};
    if (OvrFailed(api.ovr_GetFovStencil(session, &desc, &mesh)) || mesh.nUsedVertexCount <= 0)
        return std::nullopt;
    std::vector<OvrVector2f_t> vertices(size_t(mesh.nUsedVertexCount));
    std::vector<uint16_t> indices(size_t(std::max(mesh.nUsedIndexCount, 0)));
    mesh.nAllocVertexCount = int32_t(vertices.size());
    mesh.pVertexBuffer = vertices.data();
    mesh.nAllocIndexCount = int32_t(indices.size());
    mesh.pIndexBuffer = indices.data();
    if (OvrFailed(api.ovr_GetFovStencil(session, &desc, &mesh)))
        return std::nullopt;
    vertices.resize(std::min(vertices.size(), size_t(std::max(mesh.nUsedVertexCount, 0))));
    if (bLineLoop)
        return vertices;
    indices.resize(std::min(indices.size(), size_t(std::max(mesh.nUsedIndexCount, 0))));
    std::vector<OvrVector2f_t> triangles;
    triangles.reserve(indices.size());
    for (const uint16_t usIndex : indices) {
        if (usIndex >= vertices.size())
            return std::nullopt;
        triangles.push_back(vertices[usIndex]);
    }
    return triangles;
}

} // namespace

void WriteFovStencilMeshes(const LibOvrApi_t& api, OvrSession_t session,
                           const OvrEyeRenderDesc_t (&eyes)[OvrEye_Count],
                           const vr::CPropertyAccessor& properties,
                           vr::PropertyContainerHandle_t ulHeadset) {
    for (const StencilMesh_t& stencil : k_stencilMeshes) {
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
            const OvrFovStencilDesc_t desc{
                .nStencilType = stencil.eStencil,
                .unStencilFlags = OvrFovStencilFlag_MeshOriginAtBottomLeft,
                .nEye = nEye,
                .fovPort = eyes[nEye].fov,
                .hmdToEyeRotation = eyes[nEye].hmdToEyePose.orientation,
            };
            const auto points =
                ReadStencil(api, session, desc, stencil.eMesh == vr::HiddenAreaMesh_LineLoop);
            if (!points)
                continue;
            const auto eProperty = static_cast<vr::ETrackedDeviceProperty>(
                vr::Prop_DisplayHiddenArea_First + nEye + 2 * stencil.eMesh);
            properties.SetArray(ulHeadset, eProperty, std::span<const OvrVector2f_t>(*points),
                                vr::k_unHiddenAreaPropertyTag);
        }
    }
}
