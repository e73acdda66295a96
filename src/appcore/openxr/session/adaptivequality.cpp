/*
 * Turns GPU frame times into a position on a ladder of resolution scales. The constructor builds
 * the ladder and starts at scale 1. Each Update puts the newest time in front of the two before
 * it, has ChooseLevel pick a level from the three, and clamps that level to the ladder.
 */
#include "appcore/openxr/session/adaptivequality.h"

#include "vrcore/log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_flPixelsPerLevel = 1.15f;

// Fractions of a frame's budget.
constexpr float k_flHigh = 0.9f, k_flMiddle = 0.85f, k_flLow = 0.7f;

// The frames since the last change that each rule needs.
constexpr uint32_t k_unSpikeFrames = 3, k_unTrendFrames = 4, k_unSettledFrames = 5;

} // namespace

CAdaptiveQuality::CAdaptiveQuality(uint32_t unBaseWidth, uint32_t unBaseHeight)
    : m_unBaseWidth(unBaseWidth), m_unBaseHeight(unBaseHeight), m_ladder{k_flMinScale} {
    // Both sides are scaled, so a step of sqrt(1.15), about 1.072, gives 15% more pixels: 0.8,
    // 0.858, 0.92, 0.987 and so on.
    for (float flScale = k_flMinScale; flScale <= k_flMaxScale;
         flScale *= std::sqrt(k_flPixelsPerLevel))
        m_ladder.push_back(flScale);
    m_unLevel = std::ranges::min_element(m_ladder, {},
                                         [](float flScale) { return std::abs(flScale - 1); }) -
                m_ladder.begin();
    // The nearest step, about 0.987, becomes exactly 1, so that the default is the base size.
    m_ladder[m_unLevel] = 1;
    m_ladder.back() = k_flMaxScale;
    LogInfo(
        "[CAdaptiveQuality:XR_META_recommended_layer_resolution] Default quality level: %i (%.2f)",
        int(m_unLevel), m_ladder[m_unLevel]);
}

size_t CAdaptiveQuality::ChooseLevel(uint32_t unFrame, float flBudgetMs) const {
    const auto hasWaited = [&](uint32_t unFrames) {
        return unFrame >= m_unLastChangeFrame + unFrames;
    };
    const auto [flNewest, flPrevious, flOldest] = m_gpuMs;
    float flRise = flNewest - flPrevious;
    // Half the rise over two frames also counts, so a climb shows even when the last step was
    // flat.
    if (hasWaited(k_unSettledFrames))
        flRise = std::max(flRise, (flNewest - flOldest) / 2);

    // With a budget of 10 ms, 9.1 ms is a spike. 8.6 ms after 8.0 ms is not, but it is rising:
    // another 0.6 ms would make 9.2 ms, over the 9 ms mark.
    const bool bSpike = hasWaited(k_unSpikeFrames) && flNewest > flBudgetMs * k_flHigh;
    const bool bRising = hasWaited(k_unTrendFrames) && flNewest > flBudgetMs * k_flMiddle &&
                         flNewest + flRise > flBudgetMs * k_flHigh;
    // Two levels down, stopping at 0: 4 gives 2, 2 gives 1, and 1 gives 0.
    if (bSpike || bRising)
        return m_unLevel > 2 ? m_unLevel - 2 : m_unLevel / 2;
    // One slow frame among the three is enough to prevent a climb. The result may be one past the
    // top, which Update clamps.
    if (hasWaited(k_unSettledFrames) && std::ranges::max(m_gpuMs) < flBudgetMs * k_flLow)
        return m_unLevel + 1;
    return m_unLevel;
}

void CAdaptiveQuality::Update(uint32_t unFrame, float flGpuMs, float flBudgetMs) {
    m_gpuMs = {flGpuMs, m_gpuMs[0], m_gpuMs[1]};
    const size_t unLevel = ChooseLevel(unFrame, flBudgetMs);
    if (unLevel != m_unLevel)
        m_unLastChangeFrame = unFrame;
    m_unLevel = std::min(unLevel, m_ladder.size() - 1);
}
