#pragma once

#include "appcore/openxr/actions/interactionprofiles.h"

#include <numbers>
#include <vector>

class CQxrAction;

/// When an analog source counts as pressed, and what the user feels then.
struct Thresholds_t {
    struct Haptic_t {
        float flAmplitude = 0, flFrequency = 0, flSeconds = 0;
    };

    float flOn, flOff;
    Haptic_t onHaptic = {}, offHaptic = {};
};

/// How a stick or a pad is divided into directions.
struct Dpad_t {
    XrActionSet hSet;
    Thresholds_t force = {0.5f, 0.4f};
    float flCenterRegion = 0.5f;
    float flWedgeAngle = std::numbers::pi_v<float> / 2;
    bool bSticky = false;
};

struct SuggestedBinding_t {
    const CQxrAction* pAction;
    std::string sPath;
    std::optional<Thresholds_t> analogThreshold = {};
    std::optional<Dpad_t> dpad = {};
};

/// An application's accepted bindings for one profile.
struct Suggestion_t {
    InteractionProfile_t profile;
    std::vector<SuggestedBinding_t> bindings = {};
};
