#pragma once

#include "tandril/geometry.h"

#include <array>
#include <cstdint>

/// A point of one eye's region in pixels: the corner of its foveation window.
struct TRLWindowCorner_t {
    int32_t nX = 0;
    int32_t nY = 0;
    bool operator==(const TRLWindowCorner_t&) const = default;
};

/// Where the gaze falls in an eye's view: (u, v) from the top left, 0..1 inside the view.
std::array<float, 2> TRLProjectGaze(const vr::HmdMatrix44_t& projection,
                                    const std::array<float, 3>& gaze);

/// The corner of a window of 2 x nHalf pixels around t x nSize, kept inside the region as the
/// frame layout expects: at most nSize - nHalf - 1, and 0 below 1.
int32_t TRLFoveationCorner(int32_t nSize, float flT, int32_t nHalf);

/// Keeps the foveation windows of both eyes steady under a tracked gaze: a small step leaves
/// them, a large one jumps, one in between glides by at most 16 pixels a frame.
class TRLFoveationSmoothing {
public:
    static constexpr int32_t k_nMaxGlide = 16;

    using Corners_t = std::array<TRLWindowCorner_t, 2>;

    /// The corners to use for this frame, given the new ones.
    Corners_t Apply(const Corners_t& target, bool bGazeTracked, bool bSmoothing, int32_t nHalf);

private:
    Corners_t m_last{};
    bool m_bValid = false;
};
