#include "webshell/paint/offscreenpage/offscreenpage.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

using support::COffscreenPage;
using support::Rgba_t;

/// Half-transparent red over the top 200 rows, nothing below, and an opaque blue marker in the
/// top left corner.
constexpr char k_pchPage[] = R"html(<!doctype html>
<body style="margin: 0">
<div style="height: 200px; background: rgba(255, 0, 0, 0.5)">
<div id="marker" style="width: 16px; height: 16px; background: #0000ff"></div>
</div></body>)html";

constexpr Rgba_t k_premultipliedHalfRed{128, 0, 0, 128};
constexpr Rgba_t k_transparent{0, 0, 0, 0};

TEST(OffscreenPainter, PaintsThePagePremultipliedOverTransparencyIntoTheOverlayTexture) {
    COffscreenPage page(k_pchPage, {.nWidth = 320, .nHeight = 240});
    ASSERT_TRUE(page.RunUntil([&] { return page.GetPainter().GetTexture() != nullptr; }));

    const auto pictureShowsPage = [&] {
        const support::Picture_t picture = page.ReadTexture();
        return picture.unWidth == 320 && picture.unHeight == 240 &&
               picture.At(4, 4) == support::k_blue &&
               picture.At(200, 100).IsNear(k_premultipliedHalfRed) &&
               picture.At(200, 230) == k_transparent;
    };
    ASSERT_TRUE(page.RunUntil(pictureShowsPage))
        << page.ReadTexture().At(4, 4) << page.ReadTexture().At(200, 100)
        << page.ReadTexture().At(200, 230);
    // Upright: the marker is in the first rows of the texture, not the last.
    EXPECT_TRUE(page.ReadTexture().At(4, 236) == k_transparent);

    // A change after the load arrives too. Once it is seen, the view's first paint after the load
    // has been copied as well, so that the next change is copied alone; the size is reported once.
    page.RunScript("document.getElementById('marker').style.background = '#00ff00'");
    EXPECT_TRUE(page.RunUntil([&] { return page.ReadTexture().At(4, 4) == support::k_green; }));
    const uint64_t ulCopiedBefore = page.GetPainter().GetStatistics().ulPixelsCopied;
    page.RunScript("document.getElementById('marker').style.background = '#ff0000'");
    EXPECT_TRUE(page.RunUntil([&] { return page.ReadTexture().At(4, 4) == support::k_red; }));
    EXPECT_GE(page.GetPainter().GetStatistics().ulFramesCopied, 2u);
    EXPECT_LE(page.GetPainter().GetStatistics().ulPixelsCopied - ulCopiedBefore, 16u * 16u * 4u);
    EXPECT_EQ(page.GetBrowserSizes(), (std::vector<std::pair<int32_t, int32_t>>{{320, 240}}));
}

TEST(OffscreenPainter, WhatIsPaintedBeforeTheMainFrameHasLoadedWaitsForTheLoad) {
    // The page's image is held back, and with it the end of the load.
    static WebKitURISchemeRequest* s_pHeldRequest = nullptr;
    COffscreenPage page(R"(<body style="margin: 0; background: #0000ff">
                           <img src="held://image" width=8 height=8></body>)",
                        {.beforeView = [] {
                            webkit_web_context_register_uri_scheme(
                                webkit_web_context_get_default(), "held",
                                [](WebKitURISchemeRequest* pRequest, gpointer) {
                                    s_pHeldRequest =
                                        WEBKIT_URI_SCHEME_REQUEST(g_object_ref(pRequest));
                                },
                                nullptr, nullptr);
                        }});
    COffscreenPainter& painter = page.GetPainter();
    ASSERT_TRUE(page.RunUntil(
        [&] { return s_pHeldRequest && painter.GetStatistics().ulDamageDropped > 0; }));
    EXPECT_FALSE(painter.IsMainFrameLoaded());
    EXPECT_EQ(painter.GetTexture(), nullptr);
    EXPECT_EQ(painter.GetStatistics().ulFramesCopied, 0u);

    GError* pError = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not here");
    webkit_uri_scheme_request_finish_error(s_pHeldRequest, pError);
    g_error_free(pError);
    g_clear_object(&s_pHeldRequest);
    ASSERT_TRUE(page.RunUntil([&] { return painter.IsMainFrameLoaded(); }));
    // No change after the load is needed: the view as it was then is sent.
    EXPECT_TRUE(page.RunUntil([&] {
        return painter.GetTexture() && page.ReadTexture().At(100, 100) == support::k_blue;
    }));
}

TEST(OffscreenPainter, WithoutADeviceAViewPaintsNothingAndSaysWhy) {
    support::CLogCapture log;
    COffscreenPage page("<body style='background: red'>", {.bWithDevice = false});
    ASSERT_TRUE(page.RunUntil([&] { return page.GetPainter().IsMainFrameLoaded(); }));
    EXPECT_TRUE(page.RunUntil(
        [&] { return log.Contains("OnAcceleratedPaint error, no valid d3d11 device"); }));
    EXPECT_EQ(page.GetPainter().GetTexture(), nullptr);
    EXPECT_TRUE(page.GetBrowserSizes().empty());
}

} // namespace
