#pragma once

// The maker's icon-styling library, loaded by name from the runtime's folder: it writes a restyled
// copy of an icon file for the styles that it accepts.

namespace iconstyler {

inline constexpr const char* k_pchLibraryName = "iconstyler.so";

inline constexpr const char* k_pchAdjustIconName = "AdjustIcon";
/// Source and target paths and the style are UTF-8; true when the target was written.
using AdjustIcon_t = bool(const char* pchSource, const char* pchTarget, const char* pchStyle,
                          int nIconId);

inline constexpr const char* k_pchIsValidStyleName = "IsValidStyle";
using IsValidStyle_t = bool(const char* pchStyle);

} // namespace iconstyler
