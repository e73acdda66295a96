#include "polylinesimplifier.h"

#include <cmath>

namespace {

/// From the line through a and b; from a itself when they coincide.
double DistanceFromLine(const PlanePoint_t& point, const PlanePoint_t& a, const PlanePoint_t& b) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double dLength = std::hypot(dx, dy);
    const double px = double(point.x) - a.x;
    const double py = double(point.y) - a.y;
    if (dLength == 0)
        return std::hypot(px, py);
    return std::abs(dx * py - dy * px) / dLength;
}

/// Appends the simplified points first to last, without the first one.
void SimplifyInto(std::span<const PlanePoint_t> points, double dTolerance,
                  std::vector<PlanePoint_t>& result) {
    const size_t unLast = points.size() - 1;
    size_t unFarthest = 0;
    double dFarthest = -1;
    for (size_t unAt = 1; unAt < unLast; ++unAt) {
        const double dDistance = DistanceFromLine(points[unAt], points[0], points[unLast]);
        if (dDistance > dFarthest) {
            dFarthest = dDistance;
            unFarthest = unAt;
        }
    }
    if (unFarthest != 0 && dFarthest > dTolerance) {
        SimplifyInto(points.first(unFarthest + 1), dTolerance, result);
        SimplifyInto(points.subspan(unFarthest), dTolerance, result);
    } else {
        result.push_back(points[unLast]);
    }
}

} // namespace

std::vector<PlanePoint_t> SimplifyPolyline(std::span<const PlanePoint_t> points,
                                           float flTolerance) {
    if (points.empty())
        return {};
    std::vector<PlanePoint_t> result{points.front()};
    if (points.size() == 1)
        result.push_back(points.front());
    else
        SimplifyInto(points, flTolerance, result);
    return result;
}
