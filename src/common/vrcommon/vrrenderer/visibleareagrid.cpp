/*
 * Builds an indexed triangle mesh over the visible part of a view: whole grid cells inside the
 * outline, clipped pieces where a cell may meet it. BuildVisibleAreaGrid creates a CGridBuilder,
 * calls AddRow for each row and then Compact. The constructor lays down the grid's vertices,
 * AddRow uses the outline to sort a row's cells into interior and boundary, and AddCell clips the
 * boundary ones against the mesh's triangles. Clipping appends vertices behind the grid's, and
 * Compact keeps just those that the indices use.
 */
#include "vrcommon/vrrenderer/visibleareagrid.h"

#include "vrcommon/math/vector.h"
#include "vrcommon/vrrenderer/polygon.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = vr::HmdVector2_t;
using Triangle = std::array<Point, 3>;

constexpr Point k_wholeOutline[] = {{{0, 1}}, {{1, 1}}, {{1, 0}}, {{0, 0}}};
constexpr Point k_wholeTriangles[] = {{{0, 1}}, {{1, 1}}, {{1, 0}}, {{0, 1}}, {{1, 0}}, {{0, 0}}};

/// The u that the outline's pieces on one side of a row span; empty at first.
struct Range_t {
    // The inverted start also handles a row that the outline misses: AddRow then gets unFirst =
    // unColumns and unEnd = 0, and adds no cells.
    float flMin = 1.0f;
    float flMax = 0.0f;

    void Add(float flA, float flB) {
        flMin = std::min({flMin, flA, flB});
        flMax = std::max({flMax, flA, flB});
    }
};

/// Works in texture coordinates.
class CGridBuilder {
public:
    CGridBuilder(std::span<const Point> outline, std::span<const Point> triangles,
                 uint32_t unColumns, uint32_t unRows);

    void AddRow(uint32_t unRow);
    VisibleAreaGrid_t Compact() const;

private:
    /// A polygon's corner. One that clipping made has no vertex yet.
    struct Corner_t {
        static constexpr uint32_t k_unNoVertex = UINT32_MAX;
        Point vUv;
        uint32_t unVertex = k_unNoVertex;
    };
    using Polygon = std::vector<Corner_t>;

    std::pair<Range_t, Range_t> GetOutlineRanges(uint32_t unRow) const;
    void AddCell(uint32_t unRow, uint32_t unColumn, bool bOnBoundary);
    static Polygon ClipToEdge(const Polygon& polygon, const Point& vFrom, const Point& vTo);
    void AddConvexPolygon(const Polygon& polygon);
    uint32_t FindOrAddVertex(const Point& vUv);
    // A row of cells has one more vertex than it has columns, so with 8 columns, row 2, column 3
    // is vertex 21. The constructor must add the vertices in this order.
    uint32_t GetGridVertex(uint32_t unRow, uint32_t unColumn) const {
        return unRow * (m_unColumns + 1) + unColumn;
    }

    const uint32_t m_unColumns;
    const uint32_t m_unRows;
    std::vector<Point> m_outline;
    std::vector<Triangle> m_triangles; ///< wound so that inside is where EdgeSide is positive
    std::vector<Point> m_vertices;     ///< the grid's, then those that clipping made
    std::vector<uint32_t> m_indices;
};

CGridBuilder::CGridBuilder(std::span<const Point> outline, std::span<const Point> triangles,
                           uint32_t unColumns, uint32_t unRows)
    : m_unColumns(unColumns), m_unRows(unRows) {
    std::ranges::transform(outline, std::back_inserter(m_outline), MeshPointToUv);

    for (size_t i = 0; i + 3 <= triangles.size(); i += 3) {
        Triangle triangle;
        std::ranges::transform(triangles.subspan(i, 3), triangle.begin(), MeshPointToUv);
        const float flArea = EdgeSide(triangle[0], triangle[1], triangle[2]);
        // The right eye's mesh is usually the left one's mirror image.
        if (flArea < 0.0f)
            std::swap(triangle[0], triangle[2]);
        // A triangle without area encloses nothing, and its winding could not be told.
        if (flArea != 0.0f)
            m_triangles.push_back(triangle);
    }

    for (uint32_t i = 0; i <= unRows; ++i) {
        for (uint32_t j = 0; j <= unColumns; ++j)
            m_vertices.push_back({{float(j) / unColumns, float(i) / unRows}});
    }
}

std::pair<Range_t, Range_t> CGridBuilder::GetOutlineRanges(uint32_t unRow) const {
    const float flTop = float(unRow) / m_unRows;
    const float flBottom = float(unRow + 1) / m_unRows;

    Range_t left, right;
    for (size_t i = 0; i < m_outline.size(); ++i) {
        const auto [u0, v0] = m_outline[i].v;
        const auto [u1, v1] = m_outline[(i + 1) % m_outline.size()].v;
        // Pieces that merely touch the row still count, so a cell is rather clipped needlessly
        // than taken for interior.
        if (flTop > std::max(v0, v1) || flBottom < std::min(v0, v1))
            continue;

        float flA = u0, flB = u1;
        // Limits the piece to the row: from (0.2, 0) to (0.4, 1), a row from v 0.25 to 0.5 gets u
        // 0.25 to 0.3. A horizontal piece keeps both ends, as the division would be by zero.
        if (v0 != v1) {
            flA = std::lerp(u0, u1, std::clamp((flTop - v0) / (v1 - v0), 0.0f, 1.0f));
            flB = std::lerp(u0, u1, std::clamp((flBottom - v0) / (v1 - v0), 0.0f, 1.0f));
        }
        // A piece across the centre goes into both ranges. One from u 0 to 1 makes every cell of
        // the row a boundary cell.
        if (std::min(flA, flB) <= 0.5f)
            left.Add(flA, flB);
        if (std::max(flA, flB) >= 0.5f)
            right.Add(flA, flB);
    }
    return {left, right};
}

void CGridBuilder::AddRow(uint32_t unRow) {
    const auto [left, right] = GetOutlineRanges(unRow);
    const float flColumns = m_unColumns;
    // Clamped before the cast, because converting a negative or too large float to an unsigned
    // integer is undefined.
    const auto toColumn = [&](float fl) { return uint32_t(std::clamp(fl, 0.0f, flColumns)); };
    // Rounding goes outward, so that partly covered cells count as boundary. With 10 columns, left
    // 0.12 to 0.25 and right 0.75 to 0.88 give 1, 3, 7 and 9: cells 1, 2, 7 and 8 are clipped, and
    // 3 to 6 stay whole.
    const uint32_t unFirst = toColumn(std::floor(left.flMin * flColumns));
    const uint32_t unInteriorFirst = toColumn(std::ceil(left.flMax * flColumns));
    const uint32_t unInteriorEnd = toColumn(std::floor(right.flMin * flColumns));
    const uint32_t unEnd = toColumn(std::ceil(right.flMax * flColumns));

    for (uint32_t unColumn = unFirst; unColumn < unEnd; ++unColumn)
        AddCell(unRow, unColumn, unColumn < unInteriorFirst || unColumn >= unInteriorEnd);
}

void CGridBuilder::AddCell(uint32_t unRow, uint32_t unColumn, bool bOnBoundary) {
    const uint32_t unTL = GetGridVertex(unRow, unColumn), unTR = unTL + 1;
    const uint32_t unBL = GetGridVertex(unRow + 1, unColumn), unBR = unBL + 1;

    if (!bOnBoundary) {
        // The diagonal lies across the direction to the centre.
        if ((unColumn >= m_unColumns / 2) == (unRow >= m_unRows / 2))
            m_indices.insert(m_indices.end(), {unTL, unBL, unTR, unTR, unBL, unBR});
        else
            m_indices.insert(m_indices.end(), {unTL, unBR, unBL, unTL, unTR, unBR});
        return;
    }

    // The corners run around the cell and carry their grid vertices, so pieces that keep a corner
    // share it with the neighbouring cells.
    Polygon cell;
    for (const uint32_t unVertex : {unTL, unBL, unBR, unTR})
        cell.push_back({m_vertices[unVertex], unVertex});
    // Clipping by all three edges leaves the overlap of cell and triangle. Where they do not
    // overlap, too few corners remain and AddConvexPolygon drops the result.
    for (const auto& [a, b, c] : m_triangles)
        AddConvexPolygon(ClipToEdge(ClipToEdge(ClipToEdge(cell, c, a), a, b), b, c));
}

// One step of Sutherland-Hodgman clipping: keeps the part of a convex polygon where EdgeSide is
// not negative. The constructor's uniform winding makes that the inside of the triangle.
CGridBuilder::Polygon CGridBuilder::ClipToEdge(const Polygon& polygon, const Point& vFrom,
                                               const Point& vTo) {
    Polygon clipped;
    // j trails i and starts at the last corner, which closes the polygon. For an empty polygon it
    // wraps around, but the loop body never runs.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        // The two values also place the crossing: 3 and -1 put it 3 / (3 + 1) = 0.75 of the way
        // from j to i.
        const float flBefore = EdgeSide(vFrom, vTo, polygon[j].vUv);
        const float flHere = EdgeSide(vFrom, vTo, polygon[i].vUv);
        // A corner on the edge is its own crossing.
        if ((flBefore < 0.0f && flHere > 0.0f) || (flBefore > 0.0f && flHere < 0.0f))
            clipped.push_back(
                {Vector_Lerp(polygon[j].vUv, polygon[i].vUv, flBefore / (flBefore - flHere))});
        if (flHere >= 0.0f)
            clipped.push_back(polygon[i]);
    }
    return clipped;
}

void CGridBuilder::AddConvexPolygon(const Polygon& polygon) {
    if (polygon.size() < 3)
        return;

    // From both ends in turn, which avoids the slivers of a fan.
    std::vector<uint32_t> strip;
    // Six corners are taken in the order 0, 5, 1, 4, 2, 3.
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Corner_t& corner = polygon[i % 2 == 0 ? i / 2 : polygon.size() - 1 - i / 2];
        strip.push_back(corner.unVertex != Corner_t::k_unNoVertex ? corner.unVertex
                                                                  : FindOrAddVertex(corner.vUv));
    }
    // Successive triangles of the strip wind in opposite directions, so the mesh must be drawn
    // without culling by facing.
    for (size_t i = 0; i + 3 <= strip.size(); ++i)
        m_indices.insert(m_indices.end(), {strip[i], strip[i + 1], strip[i + 2]});
}

// Neighbouring pieces compute the same crossing with slightly different rounding. Welding them to
// one vertex avoids cracks and duplicates.
uint32_t CGridBuilder::FindOrAddVertex(const Point& vUv) {
    constexpr float k_flWeldDistance = 0.001f;

    const size_t unLastGridVertex = GetGridVertex(m_unRows, m_unColumns);
    // Searches the newest first and stops before the grid's vertices, which relies on those coming
    // first in m_vertices.
    for (size_t i = m_vertices.size() - 1; i > unLastGridVertex; --i) {
        if (Vector_LengthSquared(m_vertices[i] - vUv) < k_flWeldDistance * k_flWeldDistance)
            return i;
    }
    m_vertices.push_back(vUv);
    return m_vertices.size() - 1;
}

VisibleAreaGrid_t CGridBuilder::Compact() const {
    VisibleAreaGrid_t grid;
    std::vector<uint32_t> newIndices(m_vertices.size(), Corner_t::k_unNoVertex);
    for (const uint32_t unIndex : m_indices) {
        // Vertices are numbered in the order of first use, so grid vertices outside the visible
        // area drop out.
        if (newIndices[unIndex] == Corner_t::k_unNoVertex) {
            newIndices[unIndex] = grid.vertices.size();
            const auto [u, v] = m_vertices[unIndex].v;
            // The position spans -1 to 1 with y up, while v runs down: uv (0.25, 0.25) lands at
            // (-0.5, 0.5).
            grid.vertices.push_back({{{2.0f * u - 1.0f, 1.0f - 2.0f * v}}, {{u, v}}});
        }
        grid.indices.push_back(newIndices[unIndex]);
    }
    return grid;
}

} // namespace

VisibleAreaGrid_t BuildVisibleAreaGrid(std::span<const Point> outline,
                                       std::span<const Point> triangles, uint32_t unColumns,
                                       uint32_t unRows) {
    // The constructor divides by both counts.
    if (unColumns == 0 || unRows == 0)
        return {};

    CGridBuilder builder(outline.empty() ? k_wholeOutline : outline,
                         triangles.empty() ? k_wholeTriangles : triangles, unColumns, unRows);
    for (uint32_t unRow = 0; unRow < unRows; ++unRow)
        builder.AddRow(unRow);
    return builder.Compact();
}
