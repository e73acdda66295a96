#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Where a desktop view's window stands. Width and height are in units of 1/96 inch (window
/// pixels divided by the display's scale), so that a layout fits displays of another density.
struct WindowLayout_t {
    static constexpr int32_t k_nCentred = 0x2FFF0000; ///< A position that centres the window.

    int32_t nX = 0;
    int32_t nY = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool bVisible = false;

    bool operator==(const WindowLayout_t&) const = default;
};

/// "x,y,width,height,visible" in decimal, visible "1" or "0": how settings section "DesktopUI"
/// keeps a layout under the view's name.
std::string FormatWindowLayout(const WindowLayout_t& layout);
/// Nothing unless the text has exactly five parts; a part that is no number reads as 0.
std::optional<WindowLayout_t> ParseWindowLayout(const std::string& sText);

/// The view's stored layout, or the default when it has none that parses.
WindowLayout_t LoadWindowLayout(const std::string& sViewName, const WindowLayout_t& fallback);
void SaveWindowLayout(const std::string& sViewName, const WindowLayout_t& layout);
