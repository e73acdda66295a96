#pragma once

#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

/// Positions in standing space, in metres; u is the line's value, v is 0.
using DebugLineVertex_t = CDynamicVertexBuffer::Vertex_t;

/// The lines that a tracked device's driver publishes about its angles, in the block queue
/// "/lumetra/angulardebug_<device index>".
struct AngularDebugBlock_t {
    static constexpr uint32_t k_unMaxLines = 256;

    int32_t nLineCount;
    std::array<float, k_unMaxLines> values;
    std::array<vr::HmdVector3_t, k_unMaxLines> starts;
    std::array<vr::HmdVector3_t, k_unMaxLines> ends;
};
static_assert(offsetof(AngularDebugBlock_t, values) == 4);
static_assert(offsetof(AngularDebugBlock_t, starts) == 1028);
static_assert(offsetof(AngularDebugBlock_t, ends) == 4100);

/// What another process knows of the room around the user, in the block queue
/// "/quarn/roomviewgeo".
struct RoomViewGeometryBlock_t {
    static constexpr uint32_t k_unMaxPoints = 4095;
    static constexpr uint32_t k_unMaxLines = 128;

    struct Line_t {
        vr::HmdVector3_t vStart;
        vr::HmdVector3_t vEnd;
    };

    int64_t nPointCount;
    std::array<vr::HmdVector3_t, k_unMaxPoints> points;
    uint32_t unUnused0;
    int32_t nLineEndCount; ///< Two to a line.
    uint32_t unUnused1;
    std::array<Line_t, k_unMaxLines> lines;
    float flExclusionRadius; ///< Metres around the viewer where nothing is drawn.
};
static_assert(offsetof(RoomViewGeometryBlock_t, nLineEndCount) == 49152);
static_assert(offsetof(RoomViewGeometryBlock_t, lines) == 49160);
static_assert(offsetof(RoomViewGeometryBlock_t, flExclusionRadius) == 52232);

/// Where the eyes look, as the eye-tracking debug lines draw it; positions in standing space.
struct EyeTrackingDebugRecord_t {
    uint64_t ulValid; ///< Not 0 when the rest means something.
    std::array<vr::HmdVector3_t, 2> eyeCentres;
    std::array<vr::HmdVector3_t, 2> eyeVariances;
    vr::HmdVector3_t vGazePoint; ///< Of both eyes together.
};

/// Three circles, in the x-y, x-z and y-z planes, of 33 pieces each: in mode 2 around the
/// combined gaze point, 2.5 cm across, else around the eye's centre with its deviations as
/// radii. Empty when the record is not valid.
std::vector<DebugLineVertex_t> BuildEyeTrackingEllipses(const EyeTrackingDebugRecord_t& record,
                                                        int32_t nMode, uint32_t unEye);

/// Empty when the block is shorter than its layout, or its count is past it: another process
/// wrote both.
std::vector<DebugLineVertex_t> BuildAngularDebugLines(std::span<const uint8_t> block);

struct RoomViewGeometry_t {
    std::vector<DebugLineVertex_t> points;
    std::vector<DebugLineVertex_t> lines; ///< Two vertices to a piece.
};

/// The points on or above the floor and the line pieces that start outside the exclusion radius
/// around the viewer; a radius of 0 keeps everything. Empty when the block is shorter than its
/// layout or a count is past it.
RoomViewGeometry_t BuildRoomViewGeometry(std::span<const uint8_t> block,
                                         const vr::HmdVector3_t& vViewer);
