#pragma once

#include <cstddef>
#include <deque>
#include <vector>

/// Smooths the eye distance before it is published: the median of the last 0.1 s, published when
/// it moves more than 0.7 mm from the last anchor, and at every change for 5 s after that.
/// Times are seconds of the common clock. On one thread.
class CIpdMedianFilter {
public:
    static constexpr double k_dWindowSeconds = 0.1;
    static constexpr size_t k_unMaxSamples = 64;
    static constexpr float k_flChangeThreshold = 0.0007f; ///< Metres.
    static constexpr float k_flHoldSeconds = 5.0f;

    struct Result_t {
        float flValue;
        bool bChanged; ///< Publish flValue.
    };

    Result_t Update(float flValue, double dNow);

private:
    struct Sample_t {
        double dTime;
        float flValue;
    };

    float Median();

    std::deque<Sample_t> m_samples;
    std::vector<float> m_scratch;
    float m_flAnchor = -1.0f;
    double m_dAnchorTime = 0;
    float m_flLastPublished = -1.0f;
};
