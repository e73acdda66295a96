/*
 * Moves values and colours over time, in steps that the caller drives. AnimatedValue_t adds up
 * elapsed seconds at a fixed rate, while CAnimatedColors works out each layer from the clock, so
 * its fades don't depend on how often Step runs. SetAnimatedColor begins a fade, Step advances the
 * layers and drops the finished transparent ones, and CompositeAnimatedColors merges what is left.
 */
#include "scenemixer/systemlayer/animation.h"

#include <algorithm>
#include <cmath>

using vr::HmdColor_t;

namespace {

HmdColor_t Blend(const HmdColor_t& from, const HmdColor_t& to, float flFraction) {
    return {std::lerp(from.r, to.r, flFraction), std::lerp(from.g, to.g, flFraction),
            std::lerp(from.b, to.b, flFraction), std::lerp(from.a, to.a, flFraction)};
}

} // namespace

void AnimatedValue_t::SetTarget(float flNewTarget, float flSeconds) {
    if (flNewTarget == flTarget)
        return;
    flTarget = flNewTarget;
    if (flSeconds > 0)
        flRate = (flTarget - flCurrent) / flSeconds;
    else
        flCurrent = flTarget;
}

void AnimatedValue_t::Step(float flSeconds) {
    const float flStep = flRate * flSeconds;
    // The last step lands on the target instead of passing it: at 0.9, with a target of 1 and a
    // step of 0.2, the result is 1.
    flCurrent = std::abs(flStep) < std::abs(flTarget - flCurrent) ? flCurrent + flStep : flTarget;
}

void CAnimatedColors::SetAnimatedColor(uint32_t unProcessId, double flNow, float flSeconds,
                                       const HmdColor_t& color) {
    const auto known = std::ranges::find(m_layers, unProcessId, &Layer_t::unProcessId);
    if (known == m_layers.end() && color.a == 0)
        return;
    Layer_t& layer = known != m_layers.end() ? *known : m_layers.emplace_back();
    // Starting from the colour shown now keeps a fade that is redirected midway from jumping. A
    // new layer starts as transparent black.
    const HmdColor_t start = flSeconds > 0 ? layer.current : color;
    layer = {unProcessId, start, start, color, flNow, flNow + flSeconds};
}

void CAnimatedColors::Step(double flNow) {
    for (Layer_t& layer : m_layers) {
        // Another thread may have started the fade a moment after this one read the clock.
        const double flElapsed = std::max(flNow - layer.flStartTime, 0.0);
        const double flDuration = layer.flEndTime - layer.flStartTime;
        // With no duration the test fails, which also avoids dividing by zero.
        layer.current = flElapsed < flDuration
                            ? Blend(layer.start, layer.target, float(flElapsed / flDuration))
                            : layer.target;
    }
    // Both alphas count, since a layer that has just begun to fade in is still at 0.
    std::erase_if(m_layers,
                  [](const Layer_t& layer) { return layer.current.a <= 0 && layer.target.a <= 0; });
}

HmdColor_t CAnimatedColors::CompositeAnimatedColors() const {
    HmdColor_t premultiplied{};
    for (const Layer_t& layer : m_layers) {
        const auto [r, g, b, a] = layer.current;
        // Blending towards the opaque colour by its alpha lays it over the layers before it. White
        // at 0.5 over nothing gives 0.5 in all four channels, and the division below makes it
        // white at 0.5 again.
        premultiplied = Blend(premultiplied, {r, g, b, 1}, a);
    }
    const auto [r, g, b, a] = premultiplied;
    return a > 0 ? HmdColor_t{r / a, g / a, b / a, a} : HmdColor_t{};
}

bool CAnimatedColors::HasLayer(uint32_t unProcessId) const {
    return std::ranges::find(m_layers, unProcessId, &Layer_t::unProcessId) != m_layers.end();
}
