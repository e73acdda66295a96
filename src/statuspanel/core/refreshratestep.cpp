#include "statuspanel/core/refreshratestep.h"

#include "statuspanel/core/floattext.h"

#include <cmath>

namespace {

constexpr float k_flSameRateHz = 1.0f;
constexpr float k_flLowestScale = 0.2f;
constexpr float k_flHighestScale = 5.0f;
constexpr double k_dScaleStepsPerUnit = 50.0; // steps of 0.02

} // namespace

RefreshRateStep_t FindNextRefreshRate(std::span<const float> sortedRates, float flFrequency) {
    for (size_t unIndex = sortedRates.size(); unIndex-- > 0;) {
        if (std::fabs(sortedRates[unIndex] - flFrequency) >= k_flSameRateHz)
            continue;
        if (unIndex + 1 == sortedRates.size())
            return HighestRefreshRate_t{};
        return NextRefreshRate_t{sortedRates[unIndex + 1]};
    }
    return UnknownRefreshRate_t{};
}

std::optional<float> CompensateRenderScale(float flFrequency, float flNewRate, float flScale) {
    if (!(flScale >= k_flLowestScale && flScale <= k_flHighestScale))
        return std::nullopt;
    const double dSteps =
        std::trunc(double(flFrequency) / flNewRate * flScale * k_dScaleStepsPerUnit + 0.5);
    return float(dSteps / k_dScaleStepsPerUnit);
}

std::string JoinRefreshRates(std::span<const float> rates) {
    if (rates.empty())
        return "none";
    std::string sJoined;
    for (const float flRate : rates) {
        if (!sJoined.empty())
            sJoined += ", ";
        sJoined += FloatToString(flRate).toStdString();
    }
    return sJoined;
}
