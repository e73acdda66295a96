/*
 * Turns a regular grid over an eye's viewport into the mesh that makes up for the lens, by asking
 * the VR system where in the image each colour at each vertex comes from. BuildWarpMesh starts
 * from a mesh that maps each point to itself, overwrites its image points channel by channel,
 * sorts the triangles by what shows if it is given a view of them, and only then makes the
 * buffers. BuildFlatWarpMesh keeps the mapping to itself. Vertices stay in the grid's order until
 * the sort, so one index serves the grid, the points sent and the answers.
 */
#include "scenemixer/passes/warpmesh.h"

#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/threadwatchdog.h"

#include <algorithm>
#include <tuple>

using namespace vr;

namespace VRRenderer {
namespace {

constexpr int32_t k_nMaxResolution = 256; ///< What 16-bit indices reach.
constexpr uint32_t k_unFlatCells = 12;

Mesh_t<WarpVertex_t> WithoutLens(const Mesh_t<MeshVertex_t>& grid) {
    Mesh_t<WarpVertex_t> mesh{.indices = grid.indices};
    for (const MeshVertex_t& vertex : grid.vertices) {
        const DistortionCoordinate_t point{vertex.vPosition.v[0], vertex.vPosition.v[1]};
        mesh.vertices.push_back({vertex.vPosition, {point, point, point}});
    }
    return mesh;
}

/// The shown triangles, those that show whole first, with only the vertices that they use; and how
/// many indices the whole ones have.
std::pair<Mesh_t<WarpVertex_t>, uint32_t> SortByView(const Mesh_t<WarpVertex_t>& mesh,
                                                     const ViewOfTriangle_t& viewOf) {
    std::array<std::vector<uint16_t>, 3> byView;
    // An incomplete last triple is left out. Adding to i, rather than subtracting from the
    // unsigned size, keeps an empty mesh from wrapping round.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::array<HmdVector2_t, 3> triangle;
        for (size_t k = 0; k < triangle.size(); ++k) {
            const HmdVector3_t& vPosition = mesh.vertices[mesh.indices[i + k]].vPosition;
            triangle[k] = {{vPosition.v[0], vPosition.v[1]}};
        }
        // The enum's value is the index, so byView needs an entry for each ETriangleView. Hidden
        // triangles are gathered too, but not read again.
        std::vector<uint16_t>& sorted = byView[size_t(viewOf(triangle))];
        sorted.insert(sorted.end(), mesh.indices.begin() + i, mesh.indices.begin() + i + 3);
    }
    std::vector<uint16_t>& whole = byView[size_t(ETriangleView::Whole)];
    std::vector<uint16_t>& part = byView[size_t(ETriangleView::Part)];
    // A mesh with nothing in it cannot be made; one that shows nothing draws nothing that shows
    // either way, through the mask.
    if (whole.empty() && part.empty())
        part = mesh.indices;

    constexpr uint16_t k_unUnused = UINT16_MAX;
    std::vector<uint16_t> newIndexOf(mesh.vertices.size(), k_unUnused);
    Mesh_t<WarpVertex_t> sorted;
    // Whole triangles go first, so that a single count splits the index buffer in two. Vertices
    // are renumbered by first use: indices 7, 9, 7 become 0, 1, 0, and a vertex that only hidden
    // triangles use drops out.
    for (const std::vector<uint16_t>* pIndices : {&whole, &part}) {
        for (const uint16_t unIndex : *pIndices) {
            if (newIndexOf[unIndex] == k_unUnused) {
                newIndexOf[unIndex] = static_cast<uint16_t>(sorted.vertices.size());
                sorted.vertices.push_back(mesh.vertices[unIndex]);
            }
            sorted.indices.push_back(newIndexOf[unIndex]);
        }
    }
    return {std::move(sorted), static_cast<uint32_t>(whole.size())};
}

} // namespace

bool BatchedComputeDistortion(EVREye eEye, EVRDistortionChannel eChannel, bool bOutputNdc,
                              std::span<const DistortionCoordinate_t> input,
                              std::span<DistortionCoordinate_t> output) {
    VR_ASSERT(output.size() == input.size());
    const CThreadWatchdogSuspension suspension;
    // The call is told only the input's size, so unequal spans must fail here before it can write
    // to the output.
    return output.size() == input.size() &&
           vr_internal::VRSystem()->ComputeDistortionBatched(
               eEye, eChannel, bOutputNdc, input.size(), input.data(), output.data());
}

bool BuildWarpMesh(IVRRenderer& renderer, EVREye eEye, int32_t nColumns, int32_t nRows,
                   bool bAchromatic, WarpMesh_t& warpMesh, const ViewOfTriangle_t& viewOf) {
    // The grid is asked for in cells, one fewer than its vertices: 300 columns are clamped to 256
    // vertices and so 255 cells, and 1 column becomes 2 vertices and one cell.
    const Mesh_t<MeshVertex_t> grid = BuildGridMesh(std::clamp(nColumns, 2, k_nMaxResolution) - 1,
                                                    std::clamp(nRows, 2, k_nMaxResolution) - 1);
    std::vector<DistortionCoordinate_t> panelPoints;
    for (const MeshVertex_t& vertex : grid.vertices)
        panelPoints.push_back({vertex.vUv.v[0], vertex.vUv.v[1]});

    Mesh_t<WarpVertex_t> mesh = WithoutLens(grid);
    std::vector<DistortionCoordinate_t> imagePoints(panelPoints.size());
    // Green must come first: an achromatic mesh skips the other two requests, and imagePoints then
    // still holds green's answers, which are stored for red and blue as well.
    for (const auto eChannel :
         {DistortionChannel_Green, DistortionChannel_Red, DistortionChannel_Blue}) {
        if ((eChannel == DistortionChannel_Green || !bAchromatic) &&
            !BatchedComputeDistortion(eEye, eChannel, true, panelPoints, imagePoints))
            return false;
        for (size_t i = 0; i < imagePoints.size(); ++i)
            mesh.vertices[i].imagePoints[eChannel] = imagePoints[i];
    }
    warpMesh.unWholeIndexCount = static_cast<uint32_t>(mesh.indices.size());
    // SortByView returns a new mesh by value, so the old one can be both its argument and the
    // target of the assignment.
    if (viewOf)
        std::tie(mesh, warpMesh.unWholeIndexCount) = SortByView(mesh, viewOf);
    return mesh.CreateBuffers(renderer, warpMesh.buffers) == VRInitError_None;
}

bool BuildFlatWarpMesh(IVRRenderer& renderer, CSGMeshBuffers& buffers) {
    const Mesh_t<WarpVertex_t> mesh = WithoutLens(BuildGridMesh(k_unFlatCells, k_unFlatCells));
    return mesh.CreateBuffers(renderer, buffers) == VRInitError_None;
}

} // namespace VRRenderer
