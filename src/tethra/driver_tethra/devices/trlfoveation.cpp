/*
 * Turns a tracked gaze into the pixel corners of both eyes' foveation windows and keeps those
 * corners from trembling. TRLProjectGaze gives a point in view coordinates, TRLFoveationCorner
 * scales one axis of such a point to a corner, and Apply decides how far both windows follow.
 * Apply measures each step from the corners it returned last, so it is meant to run once a frame.
 */
#include "tethra/driver_tethra/devices/trlfoveation.h"

#include <algorithm>

namespace {

/// Steps within this part of the window's half size leave it where it is.
constexpr float k_flStillFraction = 0.125f;
/// Steps beyond this part jump at once.
constexpr float k_flJumpFraction = 0.5f;

int64_t SquaredDistance(const TRLWindowCorner_t& a, const TRLWindowCorner_t& b) {
    const int64_t nX = a.nX - b.nX;
    const int64_t nY = a.nY - b.nY;
    return nX * nX + nY * nY;
}

int32_t Glide(int32_t nFrom, int32_t nTo) {
    return nFrom + std::clamp(nTo - nFrom, -TRLFoveationSmoothing::k_nMaxGlide,
                              TRLFoveationSmoothing::k_nMaxGlide);
}

} // namespace

std::array<float, 2> TRLProjectGaze(const vr::HmdMatrix44_t& projection,
                                    const std::array<float, 3>& gaze) {
    const auto row = [&](int nRow) {
        const float* m = projection.m[nRow];
        return m[0] * gaze[0] + m[1] * gaze[1] + m[2] * gaze[2] + m[3];
    };
    const float flW = row(3);
    float flX = 0;
    float flY = 0;
    // With w at 0 there is nothing to divide by; x and y stay 0 and the result is the view's
    // centre, (0.5, 0.5).
    if (flW != 0) {
        flX = row(0) / flW;
        flY = row(1) / flW;
    }
    return {(flX + 1) / 2, 0.5f - flY / 2};
}

int32_t TRLFoveationCorner(int32_t nSize, float flT, int32_t nHalf) {
    int32_t nCorner = static_cast<int32_t>(static_cast<float>(nSize) * flT) - nHalf;
    // For nSize 1000 and nHalf 100, t = 0.5 gives 400, t = 1 gives 900 and is cut to 899, and t =
    // 0 gives -100, which becomes 0.
    nCorner = std::min(nCorner, nSize - nHalf - 1);
    return nCorner < 1 ? 0 : nCorner;
}

TRLFoveationSmoothing::Corners_t TRLFoveationSmoothing::Apply(const Corners_t& target,
                                                              bool bGazeTracked, bool bSmoothing,
                                                              int32_t nHalf) {
    // Without a tracked gaze the target is taken as it is, and remembered, so that smoothing later
    // starts from there.
    if (!bGazeTracked || !m_bValid) {
        m_last = target;
        m_bValid = true;
        return m_last;
    }
    const auto nJump = static_cast<int64_t>(static_cast<float>(nHalf) * k_flJumpFraction);
    const auto nStill = static_cast<int64_t>(static_cast<float>(nHalf) * k_flStillFraction);
    const int64_t nDistance0 = SquaredDistance(target[0], m_last[0]);
    const int64_t nDistance1 = SquaredDistance(target[1], m_last[1]);
    if (!bSmoothing || nDistance0 > nJump * nJump || nDistance1 > nJump * nJump) {
        m_last = target;
        return m_last;
    }
    // Either eye past the limit moves both. For nHalf 100 the limits are 12 and 50 pixels: a step
    // of 28 along one axis glides 16, and the 12 left then count as still.
    if (nDistance0 > nStill * nStill || nDistance1 > nStill * nStill) {
        for (size_t unEye = 0; unEye < 2; ++unEye) {
            m_last[unEye].nX = Glide(m_last[unEye].nX, target[unEye].nX);
            m_last[unEye].nY = Glide(m_last[unEye].nY, target[unEye].nY);
        }
    }
    return m_last;
}
