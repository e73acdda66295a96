#include "scenemixer/passes/warpmesh.h"

#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/threadwatchdog.h"

#include <algorithm>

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

void LeaveOutHidden(const Mesh_t<MeshVertex_t>& grid, const TriangleHidden_t& isHidden,
                    std::vector<uint16_t>& indices) {
    std::vector<uint16_t> shown;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::array<HmdVector2_t, 3> triangle = [&] {
            std::array<HmdVector2_t, 3> corners;
            for (size_t k = 0; k < corners.size(); ++k) {
                const HmdVector3_t& vPosition = grid.vertices[indices[i + k]].vPosition;
                corners[k] = {{vPosition.v[0], vPosition.v[1]}};
            }
            return corners;
        }();
        if (!isHidden(triangle))
            shown.insert(shown.end(), indices.begin() + i, indices.begin() + i + 3);
    }
    // A mesh with nothing in it cannot be made, and draws nothing that shows either way.
    if (!shown.empty())
        indices = std::move(shown);
}

} // namespace

bool BatchedComputeDistortion(EVREye eEye, EVRDistortionChannel eChannel, bool bOutputNdc,
                              std::span<const DistortionCoordinate_t> input,
                              std::span<DistortionCoordinate_t> output) {
    VR_ASSERT(output.size() == input.size());
    const CThreadWatchdogSuspension suspension;
    return output.size() == input.size() &&
           vr_internal::VRSystem()->ComputeDistortionBatched(
               eEye, eChannel, bOutputNdc, input.size(), input.data(), output.data());
}

bool BuildWarpMesh(IVRRenderer& renderer, EVREye eEye, int32_t nColumns, int32_t nRows,
                   bool bAchromatic, CSGMeshBuffers& buffers, const TriangleHidden_t& isHidden) {
    const Mesh_t<MeshVertex_t> grid = BuildGridMesh(std::clamp(nColumns, 2, k_nMaxResolution) - 1,
                                                    std::clamp(nRows, 2, k_nMaxResolution) - 1);
    std::vector<DistortionCoordinate_t> panelPoints;
    for (const MeshVertex_t& vertex : grid.vertices)
        panelPoints.push_back({vertex.vUv.v[0], vertex.vUv.v[1]});

    Mesh_t<WarpVertex_t> mesh = WithoutLens(grid);
    std::vector<DistortionCoordinate_t> imagePoints(panelPoints.size());
    for (const auto eChannel :
         {DistortionChannel_Green, DistortionChannel_Red, DistortionChannel_Blue}) {
        if ((eChannel == DistortionChannel_Green || !bAchromatic) &&
            !BatchedComputeDistortion(eEye, eChannel, true, panelPoints, imagePoints))
            return false;
        for (size_t i = 0; i < imagePoints.size(); ++i)
            mesh.vertices[i].imagePoints[eChannel] = imagePoints[i];
    }
    if (isHidden)
        LeaveOutHidden(grid, isHidden, mesh.indices);
    return mesh.CreateBuffers(renderer, buffers) == VRInitError_None;
}

bool BuildFlatWarpMesh(IVRRenderer& renderer, CSGMeshBuffers& buffers) {
    const Mesh_t<WarpVertex_t> mesh = WithoutLens(BuildGridMesh(k_unFlatCells, k_unFlatCells));
    return mesh.CreateBuffers(renderer, buffers) == VRInitError_None;
}

} // namespace VRRenderer
