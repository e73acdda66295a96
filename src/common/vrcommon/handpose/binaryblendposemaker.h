#pragma once

#include "vrcommon/handpose/istateposemaker.h"

/// Two frames, blended by a weight from 0 (the first) to 1 (the second).
class BinaryBlendPoseMaker : public IStatePoseMaker {
public:
    BinaryBlendPoseMaker(const CKeyframedDataResource* pAnimationA, int nFrameA,
                         const CKeyframedDataResource* pAnimationB, int nFrameB)
        : m_pAnimationA(pAnimationA), m_pAnimationB(pAnimationB), m_nFrameA(nFrameA),
          m_nFrameB(nFrameB) {}

    /// Clamped to [0, 1]; not a number is 0.
    void SetWeight(float flWeight);
    float GetWeight() const { return m_flWeight; }

    CAnimCommandList::Index MakePose(CAnimCommandList& list, CAnimCommandList::Index) override;

private:
    const CKeyframedDataResource* m_pAnimationA;
    const CKeyframedDataResource* m_pAnimationB;
    int m_nFrameA, m_nFrameB;
    float m_flWeight = 0;
};
