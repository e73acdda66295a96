#pragma once

#include <span>
#include <vector>

struct PlanePoint_t {
    float x = 0;
    float y = 0;

    bool operator==(const PlanePoint_t&) const = default;
};

/// Douglas-Peucker on an open polyline: keeps the first and the last point, and every point that
/// lies farther than the tolerance (metres) from the simplified line. One point comes back twice,
/// so that the result always holds a segment.
std::vector<PlanePoint_t> SimplifyPolyline(std::span<const PlanePoint_t> points, float flTolerance);
