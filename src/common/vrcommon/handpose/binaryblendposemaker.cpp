#include "vrcommon/handpose/binaryblendposemaker.h"

void BinaryBlendPoseMaker::SetWeight(float flWeight) {
    m_flWeight = flWeight > 0 ? std::min(flWeight, 1.0f) : 0;
}

CAnimCommandList::Index BinaryBlendPoseMaker::MakePose(CAnimCommandList& list,
                                                       CAnimCommandList::Index) {
    return list.AddBlend2(list.AddSample(m_pAnimationA, m_nFrameA),
                          list.AddSample(m_pAnimationB, m_nFrameB), m_flWeight);
}
