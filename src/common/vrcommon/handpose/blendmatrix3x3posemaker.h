#pragma once

#include "vrcommon/handpose/istateposemaker.h"

#include <array>

/// Nine frames on a grid over a position in [-1, 1] x [-1, 1], such as a thumb on a stick. The
/// rows, first to last, stand for y = -1, 0 and +1; the columns for x = -1, 0 and +1.
class BlendMatrix3x3PoseMaker : public IStatePoseMaker {
public:
    using Grid = std::array<std::array<int, 3>, 3>;

    BlendMatrix3x3PoseMaker(const CKeyframedDataResource* pAnimation, const Grid& frames)
        : m_pAnimation(pAnimation), m_frames(frames) {}

    /// Each clamped to [-1, 1].
    void SetPosition(float flX, float flY);
    float GetX() const { return m_flX; }
    float GetY() const { return m_flY; }

    /// Bilinear between the four frames around the position.
    CAnimCommandList::Index MakePose(CAnimCommandList& list, CAnimCommandList::Index) override;

private:
    const CKeyframedDataResource* m_pAnimation;
    Grid m_frames;
    float m_flX = 0, m_flY = 0;
};
