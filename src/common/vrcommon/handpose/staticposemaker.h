/*
 * Appends a sample of one fixed frame and ignores the incoming pose, so a state drawn by it
 * replaces whatever was computed before.
 */
#pragma once

#include "vrcommon/handpose/istateposemaker.h"

/// One frame of an animation.
class StaticPoseMaker : public IStatePoseMaker {
public:
    StaticPoseMaker(const CKeyframedDataResource* pAnimation, int nFrame)
        : m_pAnimation(pAnimation), m_nFrame(nFrame) {}

    CAnimCommandList::Index MakePose(CAnimCommandList& list, CAnimCommandList::Index) override {
        return list.AddSample(m_pAnimation, m_nFrame);
    }

private:
    const CKeyframedDataResource* m_pAnimation;
    int m_nFrame;
};
