#include "trackhub/core/devices/lensdistortion.h"

#include <cmath>
#include <iterator>

using namespace vr;

namespace {

constexpr DistortionCoordinate_t DistortionCoordinates_t::*k_colours[] = {
    &DistortionCoordinates_t::red, &DistortionCoordinates_t::green, &DistortionCoordinates_t::blue};

/// Newton's method. For a target that the lens does not reach, the nearest that was found.
template <class Function>
DistortionCoordinate_t Invert(Function distort, DistortionCoordinate_t target) {
    constexpr int k_nMaxSteps = 20;
    constexpr float k_flDelta = 1e-3f;
    constexpr float k_flTolerance = 1e-6f;

    DistortionCoordinate_t guess = target;
    DistortionCoordinate_t best = target;
    float flBestError = INFINITY;
    for (int nStep = 0; nStep < k_nMaxSteps && flBestError > k_flTolerance; ++nStep) {
        const DistortionCoordinate_t here = distort(guess);
        const DistortionCoordinate_t miss{target.u - here.u, target.v - here.v};
        if (const float flError = std::hypot(miss.u, miss.v); flError < flBestError) {
            flBestError = flError;
            best = guess;
        }
        const DistortionCoordinate_t right = distort({guess.u + k_flDelta, guess.v});
        const DistortionCoordinate_t down = distort({guess.u, guess.v + k_flDelta});
        const DistortionCoordinate_t alongU{right.u - here.u, right.v - here.v};
        const DistortionCoordinate_t alongV{down.u - here.u, down.v - here.v};
        const float flScale = k_flDelta / (alongU.u * alongV.v - alongV.u * alongU.v);
        if (!std::isfinite(flScale))
            break;
        guess.u += (miss.u * alongV.v - miss.v * alongV.u) * flScale;
        guess.v += (miss.v * alongU.u - miss.u * alongU.v) * flScale;
    }
    return best;
}

} // namespace

DistortionCoordinate_t ComputeChannelDistortion(IVRDisplayComponent& display, EVREye eEye,
                                                EVRDistortionChannel eChannel,
                                                DistortionCoordinate_t point) {
    const auto eColour = static_cast<EVRDistortionChannel>(eChannel % std::size(k_colours));
    const auto Distort = [&](DistortionCoordinate_t input) {
        return display.ComputeDistortion(eEye, input.u, input.v).*k_colours[eColour];
    };
    if (eChannel == eColour)
        return Distort(point);

    DistortionCoordinate_t result{};
    if (display.ComputeInverseDistortion(eEye, eColour, point.u, point.v, &result))
        return result;
    return Invert(Distort, point);
}
