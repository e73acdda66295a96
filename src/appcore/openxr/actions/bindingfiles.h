#pragma once

#include "appcore/openxr/actions/suggestedbindings.h"

#include <json/value.h>

#include <span>

class CQxrActionSet;

// The input system works from an action manifest and one binding file for each controller type. An
// OpenXR application has neither, so they are written from its actions and suggestions.

Json::Value BuildActionManifest(std::span<CQxrActionSet* const> sets);

/// A binding that cannot be expressed is logged and left out.
std::vector<Json::Value> ComputeAllBindingFiles(std::span<const Suggestion_t> suggestions);

/// Makes the gaze's bindings the headset's, and their actions eye-tracking ones. The type is empty
/// for a headset that tracks no eyes.
void ApplyEyeGazeBindings(std::vector<Json::Value>& files, Json::Value& manifest,
                          const std::string& sHeadsetType);
