#pragma once

#include "tandril/geometry.h"

#include <cstdint>

namespace vr {

/// A point of an eye's image, from 0 to 1 in each direction.
struct DistortionCoordinate_t {
    float u, v;
};

/// Where each colour of a point on the display is taken from in the rendered image.
struct DistortionCoordinates_t {
    DistortionCoordinate_t red;
    DistortionCoordinate_t green;
    DistortionCoordinate_t blue;
};

enum EVRDistortionChannel : uint32_t {
    DistortionChannel_Red = 0,
    DistortionChannel_Green = 1,
    DistortionChannel_Blue = 2,
    DistortionChannel_InverseRed = 3,
    DistortionChannel_InverseGreen = 4,
    DistortionChannel_InverseBlue = 5,
    DistortionChannel_Count = 6,
};

enum EHiddenAreaMeshType : int32_t {
    HiddenAreaMesh_Standard = 0, ///< Triangles that cover what the lens hides.
    HiddenAreaMesh_Inverse = 1,  ///< Triangles that cover what it shows.
    HiddenAreaMesh_LineLoop = 2, ///< The outline of what it shows.
    HiddenAreaMesh_Count = 3,
};

/// The vertices run from 0 to 1 over the eye's image and belong to the runtime.
struct HiddenAreaMesh_t {
    const HmdVector2_t* pVertices;
    uint32_t unCount; ///< Triangles; for a line loop, vertices.
};

} // namespace vr
