#pragma once

#include "outside/openxr.h"

#include <array>
#include <vector>

/// Recommends a resolution that the application's GPU can keep up with. It drops quickly down a
/// ladder of scales when frames take too long, and climbs it slowly. For one thread at a time.
class CAdaptiveQuality {
public:
    static constexpr float k_flMinScale = 0.8f, k_flMaxScale = 1.4f;

    CAdaptiveQuality(uint32_t unBaseWidth, uint32_t unBaseHeight);

    /// Takes one frame's GPU time, and the time that a frame may have.
    void Update(uint32_t unFrame, float flGpuMs, float flBudgetMs);

    XrExtent2Di GetRecommendedResolution() const { return Scale(m_ladder[m_unLevel]); }
    XrExtent2Di GetMaxResolution() const { return Scale(k_flMaxScale); }

private:
    XrExtent2Di Scale(float flScale) const {
        return {int32_t(m_unBaseWidth * flScale), int32_t(m_unBaseHeight * flScale)};
    }
    size_t ChooseLevel(uint32_t unFrame, float flBudgetMs) const;

    const uint32_t m_unBaseWidth, m_unBaseHeight;
    std::vector<float> m_ladder;
    size_t m_unLevel = 0;
    std::array<float, 3> m_gpuMs{}; ///< Newest first.
    uint32_t m_unLastChangeFrame = 0;
};
