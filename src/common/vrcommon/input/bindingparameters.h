#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

// The "parameters" of a source or filter. Binding editors write numbers and booleans as texts too.
// An absent member gives the default; so does an array or object, which is logged.

bool GetSourceParameterBool(const Json::Value& parameters, const char* pchName, bool bDefault);

/// A text that is no number reads as 0.
float GetSourceParameterFloat(const Json::Value& parameters, const char* pchName, float flDefault);

std::string GetSourceParameterString(const Json::Value& parameters, const char* pchName,
                                     std::string_view svDefault = {});
