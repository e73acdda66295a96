/*
 * Finds and measures things in grabbed pictures by colour alone: text contrast, the status
 * window's menu, its separators and its submenus. The picture helpers walk a region through
 * ForEachPixel, which clips it to the picture, and report an empty region or default colour when
 * nothing matches. The menu helpers build on them by polling: each grabs the desktop again until
 * the expected pixels appear, and gives up when WaitFor does. They run in order, since
 * OpenStatusMenu yields the desktop picture against which WaitForSubmenu later tells new pixels
 * from old.
 */
#include "desktoppicture.h"

#include "desktopstatuspanel.h"

#include "support/waitfor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

namespace support {

namespace {

/// What the accessibility guidelines ask of body text against its background.
constexpr double k_flReadableContrast = 4.5;

/// The relative luminance of a colour, as the accessibility guidelines define it.
double Luminance(Rgba_t colour) {
    const auto linear = [](uint8_t unChannel) {
        const double fl = unChannel / 255.0;
        return fl <= 0.03928 ? fl / 12.92 : std::pow((fl + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

/// From 1 (the same) to 21 (black on white).
double ContrastRatio(Rgba_t a, Rgba_t b) {
    // std::minmax gives references, which must not be to temporaries.
    const double flA = Luminance(a);
    const double flB = Luminance(b);
    // Sorting the two luminances makes the order of the arguments irrelevant and keeps the ratio
    // at 1 or above.
    const auto [flDark, flLight] = std::minmax(flA, flB);
    return (flLight + 0.05) / (flDark + 0.05);
}

/// The smallest region that holds every pixel of the region that passes the test; empty when
/// none does.
template <typename Test>
Region_t BoundsWhere(const Picture_t& picture, Region_t within, Test&& passes) {
    // The left edge keeps its starting value only if no pixel passes, which is how an empty result
    // is recognised below.
    uint32_t unLeft = UINT32_MAX, unTop = UINT32_MAX, unRight = 0, unBottom = 0;
    ForEachPixel(picture, within, [&](uint32_t x, uint32_t y, Rgba_t pixel) {
        if (!passes(x, y, pixel))
            return;
        unLeft = std::min(unLeft, x), unTop = std::min(unTop, y);
        unRight = std::max(unRight, x), unBottom = std::max(unBottom, y);
    });
    if (unLeft == UINT32_MAX)
        return {};
    // Both edges are inclusive, hence the added one: matches in columns 4 to 6 give a width of 3.
    return {unLeft, unTop, unRight - unLeft + 1, unBottom - unTop + 1};
}

} // namespace

Rgba_t CommonColour(const Picture_t& picture, Region_t region) {
    std::map<uint32_t, size_t> counts;
    ForEachPixel(picture, region, [&](uint32_t, uint32_t, Rgba_t pixel) {
        // Red, green and blue are packed into one key, so pixels that differ only in alpha count
        // as the same colour.
        ++counts[uint32_t{pixel.r} << 16 | uint32_t{pixel.g} << 8 | pixel.b];
    });
    if (counts.empty())
        return {};
    // The map is ordered by key and max_element keeps the first maximum, so a tie goes to the
    // smallest packed value.
    const uint32_t unMost =
        std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    return {uint8_t(unMost >> 16), uint8_t(unMost >> 8), uint8_t(unMost), 255};
}

Region_t BoundsOfNew(const Picture_t& before, const Picture_t& picture, Rgba_t colour,
                     Region_t within) {
    return BoundsWhere(picture, within, [&](uint32_t x, uint32_t y, Rgba_t pixel) {
        // The earlier picture is read at the same coordinates, but the walk is clipped only to the
        // later one, so both need to cover the region.
        return pixel.IsNear(colour, 3) && !before.At(x, y).IsNear(colour, 3);
    });
}

Region_t BoundsOf(const Picture_t& picture, Rgba_t colour, Region_t within) {
    return BoundsWhere(picture, within,
                       [&](uint32_t, uint32_t, Rgba_t pixel) { return pixel.IsNear(colour, 3); });
}

TextContrast_t MeasureText(const Picture_t& picture, Region_t region) {
    TextContrast_t text{CommonColour(picture, region)};
    ForEachPixel(picture, region, [&](uint32_t, uint32_t, Rgba_t pixel) {
        text.flBest = std::max(text.flBest, ContrastRatio(pixel, text.background));
    });
    // A second pass is needed because the threshold depends on the best contrast of the whole
    // region: a best of 7 counts pixels from 1 + 6 * 2 / 3 = 5 upwards. In a region of one colour
    // the best stays 1 and every pixel counts.
    ForEachPixel(picture, region, [&](uint32_t, uint32_t, Rgba_t pixel) {
        text.unGlyphPixels +=
            ContrastRatio(pixel, text.background) >= 1 + (text.flBest - 1) * 2 / 3;
    });
    return text;
}

std::ostream& operator<<(std::ostream& stream, const TextContrast_t& text) {
    return stream << "text of contrast " << text.flBest << " (" << text.unGlyphPixels
                  << " pixels) on " << text.background;
}

testing::AssertionResult IsReadableText(const Picture_t& picture, Region_t region) {
    const TextContrast_t text = MeasureText(picture, region);
    // The pixel count alone would accept a blank region, where every pixel counts as glyph; the
    // contrast limit rejects it. The count in turn rejects a few stray pixels of high contrast.
    if (text.flBest >= k_flReadableContrast && text.unGlyphPixels >= 20)
        return testing::AssertionSuccess() << text;
    return testing::AssertionFailure() << text;
}

std::vector<uint32_t> SeparatorRows(const Picture_t& desktop, Region_t menu) {
    constexpr Rgba_t k_menuLine{0x3d, 0x44, 0x50, 255};
    std::vector<uint32_t> rows;
    // The menu's first and last rows are left out. An empty menu gives no rows at all.
    for (uint32_t y = menu.y + 1; y + 1 < menu.y + menu.unHeight; ++y) {
        uint32_t unCount = 0;
        ForEachPixel(desktop, {menu.x, y, menu.unWidth, 1}, [&](uint32_t, uint32_t, Rgba_t pixel) {
            unCount += pixel.IsNear(k_menuLine, 2);
        });
        // In a menu 200 pixels wide, 101 to 195 line-coloured pixels make a separator; a line
        // across the full width does not.
        if (unCount > menu.unWidth / 2 && unCount + 4 < menu.unWidth)
            rows.push_back(y);
    }
    return rows;
}

std::optional<OpenMenu_t> OpenStatusMenu(const CVirtualDesktop& desktop, uintptr_t unWindow,
                                         const Picture_t& window) {
    const Region_t button = BoundsOf(window, k_statusPanelButtonBlue, Whole(window));
    if (button.unWidth == 0)
        return std::nullopt;
    // Grabbed before the click, so that the menu's pixels can be told from what was there already.
    const Picture_t before = desktop.Grab();
    desktop.ClickAt(unWindow, 1, static_cast<int16_t>(button.x + button.unWidth / 2),
                    static_cast<int16_t>(button.y + button.unHeight / 2));
    // The menu opens under its button, over the window's rows of devices, in our dark look.
    const Region_t windowOnDesktop = BoundsOf(before, k_statusPanelBackground, Whole(before));
    OpenMenu_t open;
    const bool bOpened = WaitFor([&] {
        open.desktop = desktop.Grab();
        // The button's position is relative to the window, so the window's top on the desktop is
        // added: 100 + 10 + 30 starts the search at row 140.
        const uint32_t unBelow = windowOnDesktop.y + button.y + button.unHeight;
        open.menu =
            BoundsOfNew(before, open.desktop, k_statusPanelBackground,
                        {0, unBelow, open.desktop.unWidth, open.desktop.unHeight - unBelow});
        // Painted whole, with its five groups' separators as the table orders them.
        open.separators = SeparatorRows(open.desktop, open.menu);
        // A half-painted menu shows fewer lines and is polled again. Picture, bounds and
        // separators therefore all come from the same last grab, and callers may index all five
        // rows.
        return open.separators.size() == 5;
    });
    if (!bOpened)
        return std::nullopt;
    return open;
}

bool PointAtEntry(const CVirtualDesktop& desktop, Region_t menu, uint32_t y) {
    desktop.MovePointer(static_cast<int32_t>(menu.x + menu.unWidth / 2), static_cast<int32_t>(y));
    // The colour is sampled near the menu's left edge, not under the pointer in its middle.
    return WaitFor(
        [&] { return desktop.Grab().At(menu.x + 5, y).IsNear(k_statusPanelButtonBlue, 3); });
}

uint32_t LastEntryRow(const Region_t& menu) {
    // Mirrors the first entry's offset: 13 rows above the menu's last pixel row, which is itself
    // one less than top plus height.
    return menu.y + menu.unHeight - 14;
}

uint32_t EntryCount(const Region_t& menu) {
    // A menu at row 0 that is 73 high has its last entry at row 59, so (59 - 13) / 23 + 1 = 3
    // entries. Separators would add height and spoil the count.
    return (LastEntryRow(menu) - (menu.y + 13)) / k_unEntryPitch + 1;
}

std::optional<Region_t> WaitForSubmenu(const CVirtualDesktop& desktop, const Picture_t& before,
                                       const Region_t& parent, const char* pchName) {
    Picture_t picture;
    Region_t submenu;
    const bool bOpened = WaitFor([&] {
        picture = desktop.Grab();
        // Submenus overlap their parent's edge by a few pixels.
        const uint32_t unRight = parent.x + parent.unWidth;
        // The search starts at the parent's right edge, so the returned region leaves out the
        // columns that overlap the parent.
        submenu = BoundsOfNew(before, picture, k_statusPanelBackground,
                              {unRight, 0, picture.unWidth - unRight, picture.unHeight});
        // Asks for more than one entry's height, starting within 8 columns of the parent, so that
        // a sliver or a change elsewhere does not pass for the submenu.
        return submenu.unHeight > k_unEntryPitch && submenu.x < unRight + 8;
    });
    if (!bOpened)
        return std::nullopt;
    SavePicture(picture, pchName);
    return submenu;
}

std::optional<DeveloperMenu_t> OpenDeveloperMenu(const CVirtualDesktop& desktop, uintptr_t unWindow,
                                                 const Picture_t& window) {
    std::optional<OpenMenu_t> open = OpenStatusMenu(desktop, unWindow, window);
    // The first entry's middle lies 12 rows below the separator and the second's one pitch
    // further: a separator at row 200 puts the pointer at row 235.
    if (!open || !PointAtEntry(desktop, open->menu, open->separators[3] + 12 + k_unEntryPitch))
        return std::nullopt;
    const std::optional<Region_t> developer =
        WaitForSubmenu(desktop, open->desktop, open->menu, "statuspanel_menu_developer");
    if (!developer)
        return std::nullopt;
    return DeveloperMenu_t{std::move(*open), *developer};
}

} // namespace support
