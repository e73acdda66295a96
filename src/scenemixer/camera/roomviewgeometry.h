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

/// The triangles of a grid of width by height vertices, row by row: none for a grid without cells.
/// Empty too when the grid has more vertices than 32-bit indices reach.
std::vector<uint32_t> MakeDepthMeshIndices(uint32_t unWidth, uint32_t unHeight);
