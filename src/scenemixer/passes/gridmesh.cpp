/*
 * Builds flat grids as vertices and 16-bit triangle indices. The index builder assumes that
 * vertices are numbered row by row, so the mesh builder must push them in that order.
 */
#include "scenemixer/passes/gridmesh.h"

std::vector<uint16_t> BuildGridIndices(uint32_t unVertexColumns, uint32_t unVertexRows) {
    std::vector<uint16_t> indices;
    // Adding one to the row, not taking one from the count, keeps a count of 0 from wrapping;
    // fewer than two rows give no indices.
    for (uint32_t unRow = 0; unRow + 1 < unVertexRows; ++unRow) {
        for (uint32_t unColumn = 0; unColumn + 1 < unVertexColumns; ++unColumn) {
            const uint32_t unHere = unRow * unVertexColumns + unColumn;
            const uint32_t unAbove = unHere + unVertexColumns;
            // With 3 columns and 2 rows, the first cell gives 0, 3, 1 and 1, 3, 4, both wound the
            // same way.
            for (const uint32_t unIndex :
                 {unHere, unAbove, unHere + 1, unHere + 1, unAbove, unAbove + 1})
                indices.push_back(static_cast<uint16_t>(unIndex));
        }
    }
    return indices;
}

Mesh_t<MeshVertex_t> BuildGridMesh(uint32_t unColumns, uint32_t unRows, float flZ) {
    Mesh_t<MeshVertex_t> mesh{.indices = BuildGridIndices(unColumns + 1, unRows + 1)};
    for (uint32_t unRow = 0; unRow <= unRows; ++unRow) {
        for (uint32_t unColumn = 0; unColumn <= unColumns; ++unColumn) {
            const float flRight = static_cast<float>(unColumn) / unColumns;
            const float flUp = static_cast<float>(unRow) / unRows;
            mesh.vertices.push_back(
                {{{2 * flRight - 1, 2 * flUp - 1, flZ}}, {{flRight, 1 - flUp}}});
        }
    }
    return mesh;
}
