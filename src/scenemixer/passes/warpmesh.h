#pragma once

#include "scenemixer/passes/gridmesh.h"
#include "tandril/distortion.h"
#include "tandril/tracking.h"

#include <functional>

namespace VRRenderer {

/// A point of an eye's viewport, and the points of the undistorted image that its red, green and
/// blue come from. All run from -1 to 1, with y up.
struct WarpVertex_t {
    vr::HmdVector3_t vPosition;
    std::array<vr::DistortionCoordinate_t, 3> imagePoints;
};

/// Asks the server, for as long as that takes. The spans are of one size.
bool BatchedComputeDistortion(vr::EVREye eEye, vr::EVRDistortionChannel eChannel, bool bOutputNdc,
                              std::span<const vr::DistortionCoordinate_t> input,
                              std::span<vr::DistortionCoordinate_t> output);

/// How much of what is drawn in a triangle of clip space shows on the panel.
enum class ETriangleView {
    Hidden, ///< Nothing.
    Whole,  ///< All of it, as drawn.
    Part,   ///< Some, as the panel mask leaves it.
};
using ViewOfTriangle_t = std::function<ETriangleView(std::span<const vr::HmdVector2_t, 3>)>;

/// An eye's lens: the triangles that show whole, then those that the panel mask reaches, in one
/// vertex and one index buffer.
struct WarpMesh_t {
    CSGMeshBuffers buffers; ///< Of WarpVertex_t.
    uint32_t unWholeIndexCount = 0;
};

/// The mesh of the eye's lens, with 2 to 256 vertices each way. An achromatic one sends all colours
/// along green's path. Hidden triangles are left out; without a view of the triangles, all show
/// whole. The buffers must be empty.
bool BuildWarpMesh(IVRRenderer& renderer, vr::EVREye eEye, int32_t nColumns, int32_t nRows,
                   bool bAchromatic, WarpMesh_t& mesh, const ViewOfTriangle_t& viewOf = {});

/// The mesh of no lens at all, fine enough to be reprojected.
bool BuildFlatWarpMesh(IVRRenderer& renderer, CSGMeshBuffers& buffers);

} // namespace VRRenderer
