/*
 * Checks two signal filters on short, hand-worked sequences.
 */
#include "vrcommon/math/oneeurofilter.h"
#include "vrcommon/math/samplewindow.h"

#include <gtest/gtest.h>

namespace {

TEST(OneEuroFilter, SmoothsSlowMovementAndFollowsFastMovement) {
    COneEuroFilter filter(1, 0, 1);
    EXPECT_EQ(filter.Filter(90, 5), 5);
    EXPECT_NEAR(filter.Filter(90, 6), 5.0653f, 1e-4f);

    filter.Reset();
    filter.SetParameters(1, 10, 1);
    EXPECT_EQ(filter.Filter(90, 0), 0);
    // The faster change lifts the cutoff from 1 to about 59.7, so one step covers 81% of the way,
    // not 6.5%.
    EXPECT_NEAR(filter.Filter(90, 1), 0.8066f, 1e-3f);
}

TEST(SampleWindow, APeakHoldsForHalfTheWindowAndThenFades) {
    CSampleWindow<float, 64> window(0);
    window.Push(33);
    // 33 holds through age 31, then drops by 1 per push.
    for (int nAge = 0; nAge <= 64; ++nAge) {
        EXPECT_FLOAT_EQ(window.GetRecencyWeightedMax(), std::min(33, 64 - nAge)) << nAge;
        window.Push(0);
    }
}

} // namespace
