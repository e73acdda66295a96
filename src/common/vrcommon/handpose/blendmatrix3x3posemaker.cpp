#include "vrcommon/handpose/blendmatrix3x3posemaker.h"

#include <algorithm>
#include <cmath>

namespace {

float ClampUnit(float flValue) {
    return flValue > -1 ? std::min(flValue, 1.0f) : -1;
}

} // namespace

void BlendMatrix3x3PoseMaker::SetPosition(float flX, float flY) {
    m_flX = ClampUnit(flX);
    m_flY = ClampUnit(flY);
}

CAnimCommandList::Index BlendMatrix3x3PoseMaker::MakePose(CAnimCommandList& list,
                                                          CAnimCommandList::Index) {
    const int nRow = std::clamp(static_cast<int>(std::floor(m_flY + 1)), 0, 1);
    const int nColumn = std::clamp(static_cast<int>(std::floor(m_flX + 1)), 0, 1);
    // The weights of the lower row and column against the next ones.
    const float flColumn = static_cast<float>(nColumn) + 1 - (m_flX + 1);
    const float flRow = static_cast<float>(nRow) + 1 - (m_flY + 1);

    const auto sample = [&](int nR, int nC) {
        return list.AddSample(m_pAnimation, m_frames[nR][nC]);
    };
    const CAnimCommandList::Index samples[] = {sample(nRow, nColumn), sample(nRow, nColumn + 1),
                                               sample(nRow + 1, nColumn),
                                               sample(nRow + 1, nColumn + 1)};
    const float weights[] = {flColumn * flRow, (1 - flColumn) * flRow, (1 - flRow) * flColumn,
                             (1 - flRow) * (1 - flColumn)};
    return list.AddBlend(samples, weights);
}
