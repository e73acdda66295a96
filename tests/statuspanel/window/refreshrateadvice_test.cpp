/*
 * Runs one table of cases through AdviseRefreshRate, which takes the available rates, the current
 * rate and the render scale. A case without advice expects an empty result; the others compare all
 * four numbers of the advice. The function is called without a controller object, so no system has
 * to run.
 */
#include "statuspanel/window/vrstatuscontroller.h"

#include <gtest/gtest.h>

namespace {

using Advice_t = CQVRStatusController::RefreshRateAdvice_t;

TEST(RefreshRateAdvice, AFasterRateIsOfferedOnlyWhenTheRenderScaleAfterItStaysHighEnough) {
    struct Case_t {
        const char* pchWhat;
        std::vector<float> rates;
        float flCurrentHz;
        float flScale;
        std::optional<Advice_t> advice;
    };
    // Out of order: 90 stands last, yet 120 is the step expected from it, so the list's order does
    // not tell which rate comes next.
    const std::vector<float> k_rates = {144, 72, 120, 80, 90};
    // Percentages drop their fraction: 80/90 of scale 1.0 is 0.888..., told as 88.
    const Case_t k_cases[] = {
        {"80 to 90 leaves 0.88", k_rates, 80, 1.0f, Advice_t{80, 90, 100, 88}},
        {"90 to 120 would leave 0.76", k_rates, 90, 1.0f, std::nullopt},
        {"a faster card takes the step", k_rates, 90, 1.2f, Advice_t{90, 120, 120, 90}},
        {"120 is the second-fastest", {90, 120, 144}, 120, 1.0f, std::nullopt},
        {"89.6 is 90, the fastest", {72, 90}, 89.6f, 1.0f, std::nullopt},
        {"a rate that is none of them", k_rates, 100, 1.0f, std::nullopt},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchWhat);
        const std::optional<Advice_t> advice =
            CQVRStatusController::AdviseRefreshRate(test.rates, test.flCurrentHz, test.flScale);
        ASSERT_EQ(advice.has_value(), test.advice.has_value());
        if (!advice)
            continue;
        EXPECT_EQ(advice->nCurrentHz, test.advice->nCurrentHz);
        EXPECT_EQ(advice->nNextHz, test.advice->nNextHz);
        EXPECT_EQ(advice->nScalePercent, test.advice->nScalePercent);
        EXPECT_EQ(advice->nScaleAfterPercent, test.advice->nScaleAfterPercent);
    }
}

} // namespace
