#pragma once

#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"

#include <cstdint>
#include <vector>

/// Positions in standing space, in metres; (u, v) only tells the faces of the dome apart.
using RoomViewVertex_t = CDynamicVertexBuffer::Vertex_t;

struct RoomViewDome_t {
    static constexpr float k_flRadius = 15;

    std::vector<RoomViewVertex_t> vertices;
    std::vector<uint16_t> indices; ///< A triangle list.
};

/// A dome over a floor disc around the standing origin, onto which the camera's picture is
/// projected: nine rings of seventeen vertices from 10 to 90 degrees below the top, the top
/// and the floor's centre.
RoomViewDome_t MakeRoomViewDome();

/// Whether a depth mesh block's two meshes of unVertices positions each, as its counts of floats
/// give them, lie within its bytes: another process wrote the counts. The right mesh, which
/// starts at the left one's end, is missing when its count is 0.
bool IsDepthMeshInBlock(uint64_t ulBlockBytes, int64_t nLeftFloats, int64_t nRightFloats,
                        uint32_t unVertices);

/// The triangles of a grid of width by height vertices, row by row: none for a grid without cells.
/// Empty too when the grid has more vertices than 32-bit indices reach.
std::vector<uint32_t> MakeDepthMeshIndices(uint32_t unWidth, uint32_t unHeight);
