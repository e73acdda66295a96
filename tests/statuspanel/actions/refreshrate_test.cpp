/*
 * Checks the arithmetic behind raising the headset's refresh rate: which rate follows the current
 * one, how the render scale makes up for it, and how the rates are written to the log.
 */
#include "statuspanel/core/refreshratestep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(RefreshRateStep, GoesOneRateUpAndNeverWrapsAround) {
    struct Case_t {
        std::vector<float> rates;
        float flFrequency;
        RefreshRateStep_t expected;
    };
    // A rate matches within 1 Hz, so 89.6 counts as 90 and leads to 120, while 100 matches nothing
    // and is unknown.
    const Case_t k_cases[] = {
        {{90, 120}, 90.0f, NextRefreshRate_t{120}},
        {{72, 80, 90, 120, 144}, 89.6f, NextRefreshRate_t{120}},
        {{90, 120}, 120.0f, HighestRefreshRate_t{}},
        // Within 1 Hz of two rates: the higher one is the current rate.
        {{90, 90.5f, 120}, 90.2f, NextRefreshRate_t{120}},
        {{90, 120}, 100.0f, UnknownRefreshRate_t{}},
        {{}, 90.0f, UnknownRefreshRate_t{}},
    };
    for (const Case_t& testCase : k_cases) {
        const RefreshRateStep_t step = FindNextRefreshRate(testCase.rates, testCase.flFrequency);
        // The kinds must agree first, as std::get below throws on another alternative.
        ASSERT_EQ(step.index(), testCase.expected.index()) << testCase.flFrequency;
        if (const auto* pNext = std::get_if<NextRefreshRate_t>(&step)) {
            EXPECT_EQ(pNext->flRate, std::get<NextRefreshRate_t>(testCase.expected).flRate);
        }
    }
}

TEST(RefreshRateStep, AnOverriddenScaleKeepsThePixelRateInStepsOfTwoHundredths) {
    // 90 / 120 is 0.75, halfway between two steps, and goes up to 0.76. Likewise 2 * 90 / 144 =
    // 1.25 gives 1.26, while 5 * 120 / 144 = 4.167 goes down to the nearer 4.16.
    EXPECT_FLOAT_EQ(CompensateRenderScale(90, 120, 1.0f).value(), 0.76f);
    EXPECT_FLOAT_EQ(CompensateRenderScale(90, 144, 2.0f).value(), 1.26f);
    EXPECT_FLOAT_EQ(CompensateRenderScale(120, 144, 5.0f).value(), 4.16f);
    for (const float flOutside : {0.1f, 5.01f, std::nanf("")})
        EXPECT_FALSE(CompensateRenderScale(90, 120, flOutside)) << flOutside;
}

TEST(RefreshRateStep, ListsRatesForTheLog) {
    EXPECT_EQ(JoinRefreshRates(std::vector<float>{90, 120}), "90.000000, 120.000000");
    EXPECT_EQ(JoinRefreshRates({}), "none");
}

} // namespace
