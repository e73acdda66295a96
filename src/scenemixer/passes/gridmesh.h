#pragma once

#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"
#include "vrcommon/vrrenderer/meshbuffers.h"

#include <vector>

using MeshVertex_t = CDynamicVertexBuffer::Vertex_t;

/// A triangle list.
template <class TVertex>
struct Mesh_t {
    std::vector<TVertex> vertices;
    std::vector<uint16_t> indices;

    vr::EVRInitError CreateBuffers(IVRRenderer& renderer, CSGMeshBuffers& buffers) const {
        return buffers.Create(&renderer, vertices.data(), vertices.size() * sizeof(TVertex),
                              indices.data(), indices.size());
    }
};

/// Joins vertices that are stored row by row; there must be at most 65,536.
std::vector<uint16_t> BuildGridIndices(uint32_t unVertexColumns, uint32_t unVertexRows);

/// The square from -1 to 1 at a depth, in so many cells, from the bottom row up. Its texture
/// coordinates start at the top left.
Mesh_t<MeshVertex_t> BuildGridMesh(uint32_t unColumns, uint32_t unRows, float flZ = 0);

/// Makes the draw one of the whole mesh.
inline void SetMesh(DrawDesc& draw, const CSGMeshBuffers& mesh, uint32_t unVertexStride) {
    draw.pVertexBuffer = mesh.GetVertexBuffer();
    draw.pIndexBuffer = mesh.GetIndexBuffer();
    draw.unVertexStride = unVertexStride;
    draw.unCount = mesh.GetIndexCount();
}
