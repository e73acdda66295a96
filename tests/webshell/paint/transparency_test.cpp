/*
 * Shows two opaque squares, hides them by script and waits until the overlay texture holds what
 * lies behind each. A painter that blended a new frame over the old one, instead of replacing the
 * pixels, would leave blue in both places.
 */
#include "webshell/paint/offscreenpage/offscreenpage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using support::COffscreenPage;
using support::Rgba_t;

// Red 255 at an alpha of 0.5 is about 128 once multiplied, the same as the alpha itself.
constexpr Rgba_t k_premultipliedHalfRed{128, 0, 0, 128};
constexpr Rgba_t k_transparent{0, 0, 0, 0};

TEST(OffscreenPainter, WhatAPageHidesLeavesOnlyWhatIsBehindItInTheOverlayTexture) {
    // Two opaque squares: one over the half-transparent red, one over nothing at all.
    COffscreenPage page(R"html(<!doctype html>
<body style="margin: 0">
<div style="height: 120px; background: rgba(255, 0, 0, 0.5)"></div>
<div class="square" style="top: 40px"></div><div class="square" style="top: 160px"></div>
<style>.square { position: absolute; left: 40px; width: 40px; height: 40px;
                 background: #0000ff; }</style></body>)html",
                        {.nWidth = 160, .nHeight = 240});
    struct Place_t {
        uint32_t unX, unY;
        Rgba_t behind;
    };
    // The centres of the squares, which span 40 to 80 across and 40 to 80 or 160 to 200 down. The
    // red ends at row 120, so only the first square has it behind.
    const Place_t places[] = {{60, 60, k_premultipliedHalfRed}, {60, 180, k_transparent}};
    const auto everyPlaceShows = [&](auto expected) {
        // The predicate outlives this call, so it copies expected, a parameter, and refers only to
        // the test's own locals.
        return [&page, &places, expected] {
            if (!page.GetPainter().GetTexture())
                return false;
            const support::Picture_t picture = page.ReadTexture();
            return std::ranges::all_of(places, [&](const Place_t& place) {
                return picture.At(place.unX, place.unY).IsNear(expected(place));
            });
        };
    };
    // Blue has to be seen first, or the wait after the script could be met by a picture in which
    // the squares were never painted.
    ASSERT_TRUE(page.RunUntil(everyPlaceShows([](const Place_t&) { return support::k_blue; })));

    page.RunScript("for (const square of document.querySelectorAll('.square')) "
                   "square.style.display = 'none'");
    EXPECT_TRUE(page.RunUntil(everyPlaceShows([](const Place_t& place) { return place.behind; })))
        << page.ReadTexture().At(60, 60) << page.ReadTexture().At(60, 180);
}

} // namespace
