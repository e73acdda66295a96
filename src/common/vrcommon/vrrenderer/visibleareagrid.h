#pragma once

#include "tandril/distortion.h"
#include "tandril/tracking.h"
#include "vrcommon/vrrenderer/ivrrenderer.h"

#include <vector>

/// A triangle list over a regular grid, cut to the part of an eye's image that the lens shows.
struct VisibleAreaGrid_t {
    struct Vertex_t {
        vr::HmdVector2_t vClipPosition;
        vr::HmdVector2_t vUv;
    };

    std::vector<Vertex_t> vertices;
    std::vector<uint32_t> indices;
};

/// The visible area comes twice, in the coordinates of hidden-area meshes: as its closed outline,
/// and as triangles of either winding. An empty list stands for the whole image.
VisibleAreaGrid_t BuildVisibleAreaGrid(std::span<const vr::HmdVector2_t> outline,
                                       std::span<const vr::HmdVector2_t> triangles,
                                       uint32_t unColumns, uint32_t unRows);

/// The projection that the headset's meshes are given in, and the one that they are wanted in.
struct Reprojection_t {
    vr::HmdMatrix44_t matBase;
    vr::HmdMatrix44_t matNew;
};

/// The points of an eye's hidden-area mesh of that type, three for each triangle, carried into the
/// new projection when there is one and the runtime can. Empty when the headset has no such mesh.
std::vector<vr::HmdVector2_t> GetHiddenAreaPoints(vr::EVREye eEye, vr::EHiddenAreaMeshType eType,
                                                  const Reprojection_t* pReprojection = nullptr);

/// Builds the grid of an eye of the headset into the two buffers, which are resized to fit: 16-byte
/// vertices and 32-bit indices. False with everything untouched when no triangle is visible; false
/// with an index count of 0 when a buffer cannot be made.
bool BuildVisibleAreaGridMesh(IVRRenderer& renderer, vr::EVREye eEye, uint32_t unColumns,
                              uint32_t unRows, IVRRenderer::VertexBuffer*& pVertexBuffer,
                              IVRRenderer::IndexBuffer*& pIndexBuffer, uint32_t& unIndexCount,
                              const Reprojection_t* pReprojection = nullptr);
