/*
 * Reads a colour text from the settings and parses it, falling back to the caller's default when
 * parsing yields no colour.
 */
#include "scenemixer/context/compositorsettings.h"

#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"

vr::HmdColor_t GetColorSetting(const char* pchKey, const vr::HmdColor_t& defaultColor) {
    char rchText[256] = "";
    vr_internal::VRSettings()->GetString("lumetra", pchKey, rchText, sizeof(rchText));
    return ParseHtmlColor(rchText).value_or(defaultColor);
}
