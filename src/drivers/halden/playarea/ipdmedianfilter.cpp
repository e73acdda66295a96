#include "ipdmedianfilter.h"

#include <algorithm>
#include <cmath>

CIpdMedianFilter::Result_t CIpdMedianFilter::Update(float flValue, double dNow) {
    // A clock that went back leaves no sample that could be older than the window.
    if (!m_samples.empty() && dNow < m_samples.front().dTime)
        m_samples.clear();
    while (!m_samples.empty() &&
           (m_samples.size() > k_unMaxSamples || m_samples.front().dTime < dNow - k_dWindowSeconds))
        m_samples.pop_front();
    m_samples.push_back({dNow, flValue});

    const float flMedian = m_samples.size() >= 3 ? Median() : flValue;
    bool bChanged = false;
    if (k_flChangeThreshold >= 0 && m_flAnchor != -1.0f) {
        if (std::abs(flMedian - m_flAnchor) > k_flChangeThreshold) {
            m_flAnchor = flMedian;
            m_dAnchorTime = dNow;
            bChanged = true;
        }
    } else {
        m_flAnchor = flMedian;
        m_dAnchorTime = dNow;
        bChanged = true;
    }
    if (dNow - m_dAnchorTime < k_flHoldSeconds && flMedian != m_flLastPublished) {
        m_flLastPublished = flMedian;
        bChanged = true;
    }
    return {flMedian, bChanged};
}

float CIpdMedianFilter::Median() {
    m_scratch.clear();
    for (const Sample_t& sample : m_samples)
        m_scratch.push_back(sample.flValue);
    const auto middle = m_scratch.begin() + std::ptrdiff_t(m_scratch.size() / 2);
    std::nth_element(m_scratch.begin(), middle, m_scratch.end());
    return *middle;
}
