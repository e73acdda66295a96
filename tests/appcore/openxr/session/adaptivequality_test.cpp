/*
 * Feeds GPU frame times to a new CAdaptiveQuality for each row and checks the width it recommends
 * after the last one.
 */
#include "appcore/openxr/session/adaptivequality.h"

#include <gtest/gtest.h>

namespace {

TEST(AdaptiveQuality, DropsTwoLevelsAtOnceAndClimbsOne) {
    // At 90 frames a second a frame has 11.1 ms, so 12 ms is too long, while 9.6 ms after a run of
    // 8 lowers the width just because it is rising.
    const struct {
        std::vector<float> gpuMs;
        int nWidth;
    } cases[] = {
        {{8, 8, 8, 8, 8, 8}, 2016},
        {{8, 12}, 2016}, // Too soon.
        {{8, 8, 12}, 1729},
        {{8, 8, 8, 9.6f}, 1729}, // Rising past the limit.
        {{12, 12, 12, 12, 12, 12}, 1612},
        {{5, 5, 5, 5, 5}, 2132},
        {std::vector<float>(60, 5), 2822},
    };
    for (const auto& [gpuMs, nWidth] : cases) {
        CAdaptiveQuality quality(2016, 2240);
        uint32_t unFrame = 0;
        for (const float flMs : gpuMs)
            quality.Update(++unFrame, flMs, 1000.0f / 90);
        EXPECT_EQ(quality.GetRecommendedResolution().width, nWidth)
            << testing::PrintToString(gpuMs);
    }
}

} // namespace
