/*
 * Turns the headset's hidden-area meshes into a grid that covers just the visible part of an eye's
 * image, and uploads it for drawing. The points are read from the runtime, reprojected if asked,
 * cut into a grid on the CPU, and then copied into buffers that the caller owns and passes in
 * again on later calls.
 */
#include "vrcommon/vrrenderer/visibleareagrid.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

std::vector<vr::HmdVector2_t> GetHiddenAreaPoints(vr::EVREye eEye, vr::EHiddenAreaMeshType eType,
                                                  const Reprojection_t* pReprojection) {
    vr::IVRSystem* pSystem = vr_internal::VRSystem();
    const auto mesh = pSystem ? pSystem->GetHiddenAreaMesh(eEye, eType) : vr::HiddenAreaMesh_t{};
    if (!mesh.pVertices || mesh.unCount == 0)
        return {};

    // A line loop counts its points, the other types count triangles, so 10 triangles make 30
    // points.
    const uint32_t unCount = mesh.unCount * (eType == vr::HiddenAreaMesh_LineLoop ? 1 : 3);
    std::vector<vr::HmdVector2_t> points(unCount);
    vr::ISceneMixerSystemInternal* pInternal = vr_internal::SceneMixerSystemInternal();
    // A failed reprojection falls back to the headset's own points, overwriting whatever the call
    // left in the list.
    if (!pReprojection || !pInternal ||
        !pInternal->ReprojectVertices(pReprojection->matBase, pReprojection->matNew, unCount,
                                      mesh.pVertices, points.data()))
        points.assign(mesh.pVertices, mesh.pVertices + unCount);
    return points;
}

bool BuildVisibleAreaGridMesh(IVRRenderer& renderer, vr::EVREye eEye, uint32_t unColumns,
                              uint32_t unRows, IVRRenderer::VertexBuffer*& pVertexBuffer,
                              IVRRenderer::IndexBuffer*& pIndexBuffer, uint32_t& unIndexCount,
                              const Reprojection_t* pReprojection) {
    // The spans point into temporaries that die with this statement; the grid keeps vectors of its
    // own.
    const VisibleAreaGrid_t grid = BuildVisibleAreaGrid(
        GetHiddenAreaPoints(eEye, vr::HiddenAreaMesh_LineLoop, pReprojection),
        GetHiddenAreaPoints(eEye, vr::HiddenAreaMesh_Inverse, pReprojection), unColumns, unRows);
    if (grid.indices.empty())
        return false;

    renderer.ResizeVertexBuffer(pVertexBuffer, std::span(grid.vertices).size_bytes());
    renderer.ResizeIndexBuffer(pIndexBuffer, std::span(grid.indices).size_bytes());
    // The index count drops to 0 because the old one no longer describes what the buffers hold.
    if (!pVertexBuffer || !pIndexBuffer) {
        unIndexCount = 0;
        return false;
    }
    renderer.UpdateVertexBuffer(pVertexBuffer, grid.vertices.data());
    renderer.UpdateIndexBuffer(pIndexBuffer, grid.indices.data());
    unIndexCount = grid.indices.size();
    return true;
}
