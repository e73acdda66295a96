#pragma once

#include "support/gpu/virtualdesktop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace support {

/// A part of a picture, in its pixels.
struct Region_t {
    uint32_t x = 0, y = 0, unWidth = 0, unHeight = 0;
};

template <typename Visit>
void ForEachPixel(const Picture_t& picture, Region_t region, Visit&& visit) {
    for (uint32_t y = region.y; y < region.y + region.unHeight && y < picture.unHeight; ++y) {
        for (uint32_t x = region.x; x < region.x + region.unWidth && x < picture.unWidth; ++x)
            visit(x, y, picture.At(x, y));
    }
}

inline Region_t Whole(const Picture_t& picture) {
    return {0, 0, picture.unWidth, picture.unHeight};
}

/// The colour that most pixels of the region have.
Rgba_t CommonColour(const Picture_t& picture, Region_t region);
/// The smallest region that holds every pixel of that colour; empty when there is none.
Region_t BoundsOf(const Picture_t& picture, Rgba_t colour, Region_t within);
/// The bounds of the pixels of that colour that were of another before: a menu that opens over
/// the window of the same colour.
Region_t BoundsOfNew(const Picture_t& before, const Picture_t& picture, Rgba_t colour,
                     Region_t within);

/// How text drawn in a region stands out: its background is the region's common colour, and the
/// glyphs' cores are the pixels that differ from it the most.
struct TextContrast_t {
    Rgba_t background;
    double flBest = 1;
    size_t unGlyphPixels = 0; ///< Pixels at least two thirds of the way to the best.
};
TextContrast_t MeasureText(const Picture_t& picture, Region_t region);
std::ostream& operator<<(std::ostream& stream, const TextContrast_t& text);
/// Text that a person reads without effort: enough glyph pixels, far enough from their ground.
testing::AssertionResult IsReadableText(const Picture_t& picture, Region_t region);

/// The rows of a menu's separator lines, top to bottom: rows of its edge colour that fall short
/// of its width by their margins.
std::vector<uint32_t> SeparatorRows(const Picture_t& desktop, Region_t menu);

/// The status window's menu, opened by a click on its button: where it lies on the desktop, its
/// separators' rows and the desktop's picture once it was painted whole.
struct OpenMenu_t {
    Picture_t desktop;
    Region_t menu;
    std::vector<uint32_t> separators;
};
/// Clicks the menu button of the status window, which shows that picture, and waits until its
/// menu has painted its five groups' separators; nothing when it did not.
std::optional<OpenMenu_t> OpenStatusMenu(const CVirtualDesktop& desktop, uintptr_t unWindow,
                                         const Picture_t& window);
/// Moves the pointer into the menu at that row and waits until the entry there turns blue, as
/// an entry does under the pointer once the menu has followed it.
[[nodiscard]] bool PointAtEntry(const CVirtualDesktop& desktop, Region_t menu, uint32_t y);

/// A menu's rows of entries: the first entry's middle lies 13 rows below the menu's top, and each
/// next one this much lower.
inline constexpr uint32_t k_unEntryPitch = 23;
/// The middle row of a menu's last entry.
uint32_t LastEntryRow(const Region_t& menu);
/// The entries of a menu without separators.
uint32_t EntryCount(const Region_t& menu);
/// The submenu that opens to the right of its parent under the pointer, once painted: what is new
/// there in the menus' colour since the main menu opened. Saved as build/screenshots/NAME.png.
std::optional<Region_t> WaitForSubmenu(const CVirtualDesktop& desktop, const Picture_t& before,
                                       const Region_t& parent, const char* pchName);

/// The developer menu, opened from the status window's menu as a person opens it: the pointer on
/// its entry, the second past the menu's fourth separator. Its picture is saved as
/// build/screenshots/statuspanel_menu_developer.png; nothing when it did not open.
struct DeveloperMenu_t {
    OpenMenu_t open; ///< The menu that it opened from.
    Region_t menu;
};
std::optional<DeveloperMenu_t> OpenDeveloperMenu(const CVirtualDesktop& desktop, uintptr_t unWindow,
                                                 const Picture_t& window);

} // namespace support
