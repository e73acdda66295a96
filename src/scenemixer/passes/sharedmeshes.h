#pragma once

#include "scenemixer/passes/gridmesh.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <map>
#include <string>

/// The geometry that is the same in every frame. Vertices are MeshVertex_t unless said otherwise.
struct SharedMeshes_t {
    struct NormalVertex_t {
        MeshVertex_t vertex;
        vr::HmdVector3_t vNormal;
    };

    struct Grid_t {
        uint32_t unColumns = 0;
        uint32_t unRows = 0;
        CSGMeshBuffers plain;
        CSGMeshBuffers withNormals; ///< Of NormalVertex_t.
    };

    /// What an eye's lens shows of its image, as a strip of clip positions and texture coordinates.
    struct Strip_t {
        COwnedVertexBuffer vertices;
        uint32_t unVertexCount = 0;
    };

    vr::EVRInitError Init(IVRRenderer& renderer);

    std::vector<Grid_t> grids; ///< From 3 to 96 cells each way, doubling.
    std::map<std::string, CSGMeshBuffers, std::less<>> namedMeshes;
    /// A strip of four over the viewport, each a 2D position, texture coordinates and a 1.
    COwnedVertexBuffer quad;
    PerEye_t<Strip_t> visibleAreaStrips;
    COwnedVertexBuffer overlayScratch;
    COwnedVertexBuffer overlayQuad; ///< A strip of four at z = 1.
    CSGMeshBuffers overlayGrid;     ///< The same in 25 by 25 cells.
};
