#pragma once

#include "tandril/geometry.h"

/// A colour text in the section "lumetra", as a linear colour. Any other text gives the default.
vr::HmdColor_t GetColorSetting(const char* pchKey, const vr::HmdColor_t& defaultColor);
