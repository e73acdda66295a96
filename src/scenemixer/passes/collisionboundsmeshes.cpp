/*
 * Turns the floor points of the bounds into vertices and indices on the CPU, without touching the
 * renderer. For triangle meshes, BuildEdges first derives each wall's direction, normal and
 * subdivision; Edge_t then makes quads at the wall's start or along its foot, small helpers shift
 * or retexture copies of them, and Append adds them to a mesh. The outline, the inner parts of
 * each wall and the extras go to separate meshes. The two line-list builders at the end work
 * directly from the points and share just the Vertex helper with the rest.
 */
#include "scenemixer/passes/collisionboundsmeshes.h"

#include "vrcommon/math/vector.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vr;

namespace {

constexpr float k_flBarHalfWidth = 0.02f; ///< Metres, of posts and rails.
constexpr float k_flSquareHalfSize = 0.0375f;
// One square for each 0.35 m, the same spacing as the posts of style 0.
constexpr float k_flSquaresPerMetre = 2.857143f;
// Metres, compared with a plain length: an edge must be longer than 15 cm to carry squares.
constexpr float k_flShortestSquaredEdge = 0.15f;
// Gives a square with sides of 1.5 m.
constexpr float k_flDefaultSquareHalfSize = 0.75f;
constexpr float k_flPlayAreaHalfWidth = 0.05f;

/// A quad's corners in the order first, second, third, fourth: triangles (1, 2, 3) and (3, 2, 4).
using Quad_t = std::array<MeshVertex_t, 4>;

HmdVector3_t At(const HmdVector3_t& v, float y) {
    return {{v.v[0], y, v.v[2]}};
}

MeshVertex_t Vertex(const HmdVector3_t& vPosition, float u, float v) {
    return {vPosition, {{u, v}}};
}

// Takes the quad by value, as Moved and WithU do, so one quad can serve as the pattern for many
// copies.
Quad_t Raised(Quad_t quad, float flHeight) {
    for (MeshVertex_t& vertex : quad)
        vertex.vPosition.v[1] += flHeight;
    return quad;
}

Quad_t Moved(Quad_t quad, const HmdVector3_t& vBy) {
    for (MeshVertex_t& vertex : quad)
        vertex.vPosition = vertex.vPosition + vBy;
    return quad;
}

Quad_t WithU(Quad_t quad, float u) {
    for (MeshVertex_t& vertex : quad)
        vertex.vUv.v[0] = u;
    return quad;
}

/// A quad of the floor, from its corners (x, z).
Quad_t FloorQuad(const std::array<HmdVector2_t, 4>& corners) {
    // The v coordinate runs across the quad, from the first two corners to the last two, while u
    // stays in the middle of the texture.
    constexpr float k_flV[] = {0, 0, 1, 1};
    Quad_t quad;
    for (size_t i = 0; i < quad.size(); ++i)
        quad[i] = Vertex({{corners[i].v[0], 0, corners[i].v[1]}}, 0.5f, k_flV[i]);
    return quad;
}

/// One wall of the outline.
struct Edge_t {
    HmdVector3_t vFrom, vTo; ///< On the floor.
    HmdVector3_t vAlong;     ///< Unit; 0 for an edge of no length.
    HmdVector3_t vAcross;    ///< The wall's horizontal normal.
    float flLength = 0;
    uint32_t unPosts = 0;   ///< Between its ends.
    uint32_t unColumns = 0; ///< Of squares.

    // An upright strip 4 cm high, centred on the floor line. One unit of u covers the stretch
    // between two posts: with 4 posts, u runs from 0 to 5.
    Quad_t EdgeStrip() const {
        const float u = unPosts + 1.0f;
        return {Vertex(At(vFrom, k_flBarHalfWidth), 0, 0), Vertex(At(vTo, k_flBarHalfWidth), u, 0),
                Vertex(At(vFrom, -k_flBarHalfWidth), 0, 1),
                Vertex(At(vTo, -k_flBarHalfWidth), u, 1)};
    }
    // The same bar lying flat. Together the two strips form a cross in section, so the bar shows
    // from the side as well as from above.
    Quad_t FloorStrip() const {
        const float u = unPosts + 1.0f;
        const HmdVector3_t vIn = vAcross * -k_flBarHalfWidth, vOut = vAcross * k_flBarHalfWidth;
        return {Vertex(vFrom + vIn, 0, 0), Vertex(vTo + vIn, u, 0), Vertex(vFrom + vOut, 0, 1),
                Vertex(vTo + vOut, u, 1)};
    }
    // Stands at the start of the edge and rises from the floor. vSide must have unit length for
    // the post to be 4 cm wide; callers pass vAlong and vAcross in turn to get two crossed quads.
    Quad_t Post(const HmdVector3_t& vSide, float flHeight, uint32_t unRails) const {
        const float u = unRails + 1.0f;
        const HmdVector3_t vA = vFrom - vSide * k_flBarHalfWidth;
        const HmdVector3_t vB = vFrom + vSide * k_flBarHalfWidth;
        return {Vertex(vA, 0, 0), Vertex(At(vA, flHeight), u, 0), Vertex(vB, 0, 1),
                Vertex(At(vB, flHeight), u, 1)};
    }
    // Centred on the start of the edge at floor level; BuildWall moves it along the wall and up to
    // its row.
    Quad_t Square() const {
        const HmdVector3_t vA = vFrom - vAlong * k_flSquareHalfSize;
        const HmdVector3_t vB = vFrom + vAlong * k_flSquareHalfSize;
        return {Vertex(At(vA, k_flSquareHalfSize), 0, 0), Vertex(At(vB, k_flSquareHalfSize), 1, 0),
                Vertex(At(vA, -k_flSquareHalfSize), 0, 1),
                Vertex(At(vB, -k_flSquareHalfSize), 1, 1)};
    }
};

void Append(Mesh_t<MeshVertex_t>& mesh, const Quad_t& quad) {
    // Indices count from the mesh's first vertex, so the second quad gets 4, 5, 6, 6, 5, 7. With
    // 16 bits they reach 65536 vertices, which is 16384 quads in one mesh.
    const auto unFirst = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), quad.begin(), quad.end());
    for (const uint16_t unCorner : {0, 1, 2, 2, 1, 3})
        mesh.indices.push_back(unFirst + unCorner);
}

std::vector<Edge_t> BuildEdges(std::span<const HmdVector2_t> points, int32_t nStyle) {
    const float flSpacing = nStyle == 1 ? 0.525f : 0.35f;
    std::vector<Edge_t> edges(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        Edge_t& edge = edges[i];
        // The modulo closes the outline. A single point gives one edge from the point to itself,
        // of length 0.
        const HmdVector2_t a = points[i], b = points[(i + 1) % points.size()];
        edge.vFrom = {{a.v[0], 0, a.v[1]}};
        edge.vTo = {{b.v[0], 0, b.v[1]}};
        const HmdVector3_t vStep = edge.vTo - edge.vFrom;
        edge.flLength = Vector_Length(vStep);
        // An edge of no length keeps zero vectors, which avoids the division and collapses its
        // strips to nothing.
        if (edge.flLength > 0) {
            edge.vAlong = vStep * (1 / edge.flLength);
            // A quarter turn on the floor: a wall along +x gets the normal +z.
            edge.vAcross = {{-edge.vAlong.v[2], 0, edge.vAlong.v[0]}};
        }
        // An edge of 2 m at 0.35 m gives 5 stretches, so 4 posts, 0.4 m apart. The subtraction is
        // done in int because a short edge gives -1, which max turns into 0; unsigned it would
        // wrap to a huge count.
        edge.unPosts = nStyle == 3 ? 0
                                   : static_cast<uint32_t>(std::max(
                                         static_cast<int>(edge.flLength / flSpacing) - 1, 0));
        // 2 m gives 5 columns. An edge of 0.3 m would round down to 0 and gets 1.
        edge.unColumns =
            edge.flLength > k_flShortestSquaredEdge
                ? std::max(static_cast<uint32_t>(edge.flLength * k_flSquaresPerMetre), 1u)
                : 0;
    }
    return edges;
}

void BuildOutline(Mesh_t<MeshVertex_t>& mesh, std::span<const Edge_t> edges,
                  const CollisionBoundsKey_t& key, uint32_t unRails) {
    std::vector<Quad_t> quads;
    const auto strips = [&](float flHeight) {
        for (const Edge_t& edge : edges)
            quads.push_back(Raised(edge.EdgeStrip(), flHeight));
        for (const Edge_t& edge : edges)
            quads.push_back(Raised(edge.FloorStrip(), flHeight));
    };
    // With the ground perimeter on, the same strips are put in the extras, so adding them here
    // would draw them twice.
    if (!key.bGroundPerimeterOn)
        strips(0);
    // Style 4 keeps at most the floor outline. Other styles get a top rail and a crossed post at
    // the start of each edge, which gives each corner one post.
    if (key.nStyle != 4) {
        strips(key.flHeight);
        for (const Edge_t& edge : edges)
            quads.push_back(edge.Post(edge.vAlong, key.flHeight, unRails));
        for (const Edge_t& edge : edges)
            quads.push_back(edge.Post(edge.vAcross, key.flHeight, unRails));
    }
    // A constant u takes the repeat along the bars out of the outline; the inner posts and rails
    // of styles 0 and 1 keep theirs.
    for (const Quad_t& quad : quads)
        Append(mesh, WithU(quad, 0.5f));
}

void BuildWall(Mesh_t<MeshVertex_t>& mesh, const Edge_t& edge, const CollisionBoundsKey_t& key,
               uint32_t unRails) {
    const float flHeight = key.flHeight;
    switch (key.nStyle) {
    case 0:
    case 1:
        // Starts at 1 and ends before the far corner, since the outline already has the corner
        // posts. With 4 posts on 2 m they stand at 0.4, 0.8, 1.2 and 1.6 m.
        for (uint32_t k = 1; k <= edge.unPosts; ++k) {
            const HmdVector3_t vBy = edge.vAlong * (k * edge.flLength / (edge.unPosts + 1));
            Append(mesh, Moved(edge.Post(edge.vAlong, flHeight, unRails), vBy));
            Append(mesh, Moved(edge.Post(edge.vAcross, flHeight, unRails), vBy));
        }
        // Just the rails between floor and top, which the outline supplies: a wall 2 m high with 4
        // of them has them 0.4 m apart.
        for (uint32_t k = 1; k <= unRails; ++k) {
            const float flRaise = k * flHeight / (unRails + 1);
            Append(mesh, Raised(edge.EdgeStrip(), flRaise));
            Append(mesh, Raised(edge.FloorStrip(), flRaise));
        }
        break;
    case 2: {
        const auto unRows = std::max(static_cast<uint32_t>(flHeight * k_flSquaresPerMetre), 1u);
        for (uint32_t r = 0; r < unRows; ++r) {
            // An edge too short for squares has 0 columns, so the body with its division by
            // unColumns does not run.
            for (uint32_t c = 0; c < edge.unColumns; ++c) {
                // The half puts each square in the middle of its cell: 5 columns on 2 m are
                // centred at 0.2, 0.6, 1.0, 1.4 and 1.8 m.
                const HmdVector3_t vBy =
                    edge.vAlong * (edge.flLength / edge.unColumns * (c + 0.5f));
                Append(mesh, Raised(Moved(edge.Square(), vBy), flHeight / unRows * (r + 0.5f)));
            }
        }
        break;
    }
    case 3:
        Append(mesh, WithU(Raised(edge.EdgeStrip(), flHeight / 2), 0.5f));
        Append(mesh, WithU(Raised(edge.FloorStrip(), flHeight / 2), 0.5f));
        break;
    // Style 4 and unknown values leave the wall's mesh empty. An unknown style still has the full
    // outline, because BuildOutline singles out style 4 alone.
    default:
        break;
    }
}

// Lies at the origin of standing space, whatever the bounds are: four bars 10 cm wide around a
// square 0.5 m across, then the arrow.
void BuildCenterMarker(Mesh_t<MeshVertex_t>& mesh) {
    constexpr std::array<std::array<HmdVector2_t, 4>, 7> k_quads{{
        {{{{-0.2f, -0.25f}}, {{0.2f, -0.25f}}, {{-0.2f, -0.15f}}, {{0.2f, -0.15f}}}},
        {{{{-0.2f, 0.25f}}, {{0.2f, 0.25f}}, {{-0.2f, 0.15f}}, {{0.2f, 0.15f}}}},
        {{{{0.25f, -0.2f}}, {{0.25f, 0.2f}}, {{0.15f, -0.2f}}, {{0.15f, 0.2f}}}},
        {{{{-0.25f, -0.2f}}, {{-0.25f, 0.2f}}, {{-0.15f, -0.2f}}, {{-0.15f, 0.2f}}}},
        // An arrow that points forward, to -z.
        {{{{-0.05f, -0.15f}}, {{-0.05f, -0.25f}}, {{0.05f, -0.15f}}, {{0.05f, -0.25f}}}},
        {{{{-0.03f, -0.23f}}, {{-0.05f, -0.25f}}, {{0.07f, -0.23f}}, {{0.05f, -0.25f}}}},
        {{{{-0.07f, -0.23f}}, {{-0.05f, -0.25f}}, {{0.03f, -0.23f}}, {{0.05f, -0.25f}}}},
    }};
    for (const auto& corners : k_quads)
        Append(mesh, FloorQuad(corners));
}

void BuildPlayAreaRectangle(Mesh_t<MeshVertex_t>& mesh, const HmdQuad_t& rectangle) {
    const auto corner = [&](int i) { return rectangle.vCorners[i]; };
    const auto unit = [](const HmdVector3_t& v) {
        const float flLength = Vector_Length(v);
        // A side of no length gives a zero offset instead of a division by zero, and the strip
        // that depends on it has no width.
        return flLength > 0 ? v * (1 / flLength) : HmdVector3_t{};
    };
    // The corners must follow one another around the rectangle. Each strip is centred on its side
    // and shifted by the direction of the neighbouring side, 5 cm each way.
    const HmdVector3_t s1 = unit(corner(1) - corner(0)) * k_flPlayAreaHalfWidth;
    const HmdVector3_t s2 = unit(corner(2) - corner(1)) * k_flPlayAreaHalfWidth;
    // Drops the height, so the rectangle lies at y = 0 even if its corners do not.
    const auto flat = [](const HmdVector3_t& v) { return HmdVector2_t{{v.v[0], v.v[2]}}; };
    const std::array<std::array<HmdVector3_t, 4>, 4> quads{{
        {corner(1) + s2, corner(0) + s2, corner(1) - s2, corner(0) - s2},
        {corner(2) - s2, corner(3) - s2, corner(2) + s2, corner(3) + s2},
        {corner(0) + s1, corner(3) + s1, corner(0) - s1, corner(3) - s1},
        {corner(1) - s1, corner(2) - s1, corner(1) + s1, corner(2) + s1},
    }};
    for (const auto& quad : quads)
        Append(mesh, FloorQuad({flat(quad[0]), flat(quad[1]), flat(quad[2]), flat(quad[3])}));
}

} // namespace

CollisionBoundsMeshes_t BuildCollisionBoundsMeshes(std::span<const HmdVector2_t> points,
                                                   const CollisionBoundsKey_t& key,
                                                   const std::optional<HmdQuad_t>& playArea) {
    CollisionBoundsMeshes_t meshes;
    // One mesh more than points, so that wall i is always at i + 1, also when its mesh stays
    // empty.
    meshes.walls.resize(points.size() + 1);
    if (key.bDefaultPerimeter) {
        constexpr float s = k_flDefaultSquareHalfSize;
        Quad_t square = FloorQuad({{{{-s, -s}}, {{s, -s}}, {{-s, s}}, {{s, s}}}});
        // FloorQuad leaves u at 0.5, so it is set here to spread the whole texture over the
        // square.
        constexpr float k_flU[] = {0, 1, 0, 1};
        for (size_t i = 0; i < square.size(); ++i)
            square[i].vUv.v[0] = k_flU[i];
        Append(meshes.walls[0], square);
        // Returns before the extras: with a default perimeter the ground perimeter, centre marker
        // and play area flags have no effect.
        return meshes;
    }

    const std::vector<Edge_t> edges = BuildEdges(points, key.nStyle);
    // The same spacing as in BuildEdges; change both together to keep the grid of posts and rails
    // even.
    const float flSpacing = key.nStyle == 1 ? 0.525f : 0.35f;
    // Counted like the posts: style 1 at 2.5 m gives 4 stretches, so 3 rails, 0.625 m apart.
    const uint32_t unRails =
        key.nStyle == 3
            ? 1
            : static_cast<uint32_t>(std::max(static_cast<int>(key.flHeight / flSpacing) - 1, 0));
    BuildOutline(meshes.walls[0], edges, key, unRails);
    for (size_t i = 0; i < edges.size(); ++i)
        BuildWall(meshes.walls[i + 1], edges[i], key, unRails);

    if (key.bGroundPerimeterOn) {
        for (const Edge_t& edge : edges)
            Append(meshes.extras, WithU(edge.EdgeStrip(), 0.5f));
        for (const Edge_t& edge : edges)
            Append(meshes.extras, WithU(edge.FloorStrip(), 0.5f));
    }
    if (key.bCenterMarkerOn)
        BuildCenterMarker(meshes.extras);
    if (key.bPlaySpaceOn && playArea)
        BuildPlayAreaRectangle(meshes.extras, *playArea);
    return meshes;
}

std::vector<MeshVertex_t> BuildCollisionBoundsGroundLoop(std::span<const HmdVector2_t> points) {
    // Compared with a squared length, so the limit is 2 cm. Within this function it hides the
    // constant of the same name above.
    constexpr float k_flShortestSquaredEdge = 0.0004f;
    constexpr float k_flPiecesPerMetre = 50;
    std::vector<MeshVertex_t> vertices;
    for (size_t i = 0; i < points.size(); ++i) {
        const HmdVector2_t a = points[i], d = points[(i + 1) % points.size()] - a;
        const auto at = [&](float t) {
            return Vertex({{a.v[0] + t * d.v[0], 0, a.v[1] + t * d.v[1]}}, 0, 0);
        };
        // Written as a negation so that a NaN length also lands here, as a single line, and never
        // reaches the conversion to int below.
        if (!(Vector_LengthSquared(d) >= k_flShortestSquaredEdge)) {
            vertices.push_back(at(0));
            vertices.push_back(at(1));
            continue;
        }
        const int nPieces =
            std::clamp(static_cast<int>(Vector_Length(d) * k_flPiecesPerMetre), 2, 256);
        // The loop below makes nPieces + 1 lines: 1 m gives 50, so 51 lines and 102 vertices.
        // Above 5.12 m the count stays at 256 and the pieces grow longer instead.
        const float flStep = 1.0f / (nPieces + 1);
        for (int j = 0; j <= nPieces; ++j) {
            vertices.push_back(at(j * flStep));
            vertices.push_back(at((j + 1) * flStep));
        }
    }
    // Catches a single point, whose edge onto itself gives just two vertices.
    if (vertices.size() < 3)
        vertices.clear();
    return vertices;
}

std::vector<MeshVertex_t> BuildCollisionBoundsWallMarkers(std::span<const HmdVector2_t> points,
                                                          float flHeight) {
    constexpr float k_flPerMetre = 2.5f;
    constexpr float k_flRowSpacing = 0.4f;
    // A wall of 2 m gets 5 rows, centred from 0.2 to 1.8 m. There are at least 3 rows, the highest
    // at 1 m.
    const int nRows = std::clamp(static_cast<int>(flHeight * k_flPerMetre), 3, 256);
    std::vector<MeshVertex_t> vertices;
    // A starting capacity, not a limit: each outline takes 8 vertices, and the vector grows when a
    // wall has more than one cell.
    vertices.reserve(size_t{12} * nRows * points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const HmdVector2_t a = points[i], b = points[(i + 1) % points.size()];
        const HmdVector2_t d = b - a;
        const float flLength = Vector_Length(d);
        const int nCells = std::clamp(static_cast<int>(flLength * k_flPerMetre), 1, 256);
        const float flStep = 1.0f / (nCells + 1);
        for (int r = 0; r < nRows; ++r) {
            const float y0 = k_flRowSpacing * r + 0.19f, y1 = k_flRowSpacing * r + 0.21f;
            for (int c = 0; c < nCells; ++c) {
                HmdVector2_t vA, vB;
                // Walls shorter than 0.8 m have one marker in the middle, at most 2 cm wide. The
                // factor 0.45 keeps it inside a tiny wall: at 2 cm it is 1.8 cm wide.
                if (nCells == 1) {
                    const HmdVector2_t vMiddle = (a + b) * 0.5f;
                    const HmdVector2_t vHalf =
                        flLength > 0 ? d * (std::min(0.45f * flLength, 0.01f) / flLength)
                                     : HmdVector2_t{};
                    vA = vMiddle + vHalf;
                    vB = vMiddle - vHalf;
                } else {
                    vB = a + d * ((c + 0.5f) * flStep);
                    // The width is a hundredth of the wall, so 2 cm on a wall of 2 m.
                    vA = vB + d * 0.01f;
                }
                const auto at = [](const HmdVector2_t& v, float y) {
                    return Vertex({{v.v[0], y, v.v[1]}}, 0, 0);
                };
                // A line list shares no vertices between lines, so each corner appears twice, once
                // for each line that meets there.
                for (const MeshVertex_t& vertex : {at(vB, y0), at(vB, y1), at(vB, y1), at(vA, y1),
                                                   at(vA, y1), at(vA, y0), at(vA, y0), at(vB, y0)})
                    vertices.push_back(vertex);
            }
        }
    }
    if (vertices.size() < 3)
        vertices.clear();
    return vertices;
}
