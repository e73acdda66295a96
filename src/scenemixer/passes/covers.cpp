/*
 * Turns a frame's fades and background into two premultiplied colours, and flattens or tints such
 * colours. ComputeCovers passes its inputs through Premultiply before Over stacks them, because
 * Over's formula holds only for premultiplied colours in 0 to 1.
 */
#include "scenemixer/passes/covers.h"

using namespace vr;

namespace {

/// Other processes choose these numbers; one that is none counts as 0.
float Saturate(float flValue) {
    // fmax returns its other argument for a NaN, so the lower bound has to come first.
    return std::fmin(std::fmax(flValue, 0.0f), 1.0f);
}

HmdColor_t Over(const HmdColor_t& top, const HmdColor_t& under) {
    const float flThrough = 1 - top.a;
    return {top.r + under.r * flThrough, top.g + under.g * flThrough, top.b + under.b * flThrough,
            top.a + under.a * flThrough};
}

} // namespace

HmdColor_t Premultiply(const HmdColor_t& color) {
    const float flAlpha = Saturate(color.a);
    return {Saturate(color.r) * flAlpha, Saturate(color.g) * flAlpha, Saturate(color.b) * flAlpha,
            flAlpha};
}

bool Covers_t::IsClear() const {
    return scene.a == 0 && view.a == 0;
}

HmdColor_t Covers_t::Flatten() const {
    return Over(view, scene);
}

Covers_t ComputeCovers(const RenderFrameState& frame, bool bHasScene) {
    HmdColor_t background = Premultiply(frame.backgroundColor);
    background.a = bHasScene ? 1 - frame.flSceneVisibility : 1;
    // The second pass scales the colour by its coverage: at a visibility of 0.75, an opaque
    // background's red of 0.8 becomes 0.2.
    background = Premultiply(background);

    // Without tracking the scene's fade is the compositor's own, and hides the background too.
    const HmdColor_t fade = Premultiply(frame.sceneFade);
    const bool bTracking = frame.eDisplayLockMode == EDisplayLockMode::Tracking;
    return {bTracking ? Over(background, fade) : Over(fade, background),
            Premultiply(frame.viewFade)};
}

HmdColor_t Modulate(const HmdColor_t& a, const HmdColor_t& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
