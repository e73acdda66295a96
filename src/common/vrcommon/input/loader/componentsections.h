#pragma once

#include <json/value.h>

#include <string>

class CActionBindingConfigLoader;

/// Reads the sections of an action set that bind a component to an action without a mode:
/// "eyetracking", "haptics", "skeleton" and "poses". A flaw ends in FailLoad.
void ParseComponentSections(CActionBindingConfigLoader& loader, const std::string& sActionSet,
                            const Json::Value& sections);
