/*
 * Makes overlays for views from JSON configurations and asks the runtime, as another client would,
 * what became of them. Creating a view twice under one name must find the first overlay again, and
 * a configuration that can't be used must give no overlay and a log line that says why. The last
 * test checks that the device used for painting sits on the adapter that the runtime reports.
 */
#include "webshell/paint/paintdevice.h"
#include "webshell/paint/viewoverlay.h"

#include "support/logcapture.h"
#include "system/overlayclient/overlayclientfixture.h"
#include "vrcore/json.h"

using namespace vr;

namespace {

// A parse error is recorded without ending the test, since a fatal assertion can't be used in a
// function that returns a value.
Json::Value Configuration(std::string_view svJson) {
    Json::Value configuration;
    EXPECT_EQ(Json_ParseString(svJson, configuration), JsonResult_Ok) << svJson;
    return configuration;
}

/// The test's process is the web helper, and plays the compositor too.
using ViewOverlays = OverlayClient;

TEST_F(ViewOverlays, AViewOverlayTakesBrowserPixelsAndIsFoundAgainByItsKey) {
    support::CLogCapture log;
    const Json::Value configuration = Configuration(R"({"pixel_size": [1024, 768]})");
    const std::optional<ViewOverlay_t> overlay = CreateViewOverlay("testview", configuration);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->sKey, "system.webshell.testview");
    EXPECT_EQ(overlay->nBrowserWidth, 1024);
    EXPECT_EQ(overlay->nBrowserHeight, 768);
    EXPECT_EQ(overlay->ulThumbnail, k_ulOverlayHandleInvalid);

    // The outputs here start at zero, none or false, so that a call that writes nothing can't pass
    // for the expected answer. The scale equals the pixel size, which puts mouse positions in
    // browser pixels.
    HmdVector2_t scale{};
    EXPECT_EQ(VROverlay()->GetOverlayMouseScale(overlay->ulOverlay, &scale), VROverlayError_None);
    EXPECT_EQ(scale.v[0], 1024.0f);
    EXPECT_EQ(scale.v[1], 768.0f);
    VROverlayInputMethod eMethod = VROverlayInputMethod_None;
    VROverlay()->GetOverlayInputMethod(overlay->ulOverlay, &eMethod);
    EXPECT_EQ(eMethod, VROverlayInputMethod_Mouse);
    for (const uint32_t unFlag :
         {VROverlayFlags_NoDashboardTab, VROverlayFlags_SendVRSmoothScrollEvents,
          VROverlayFlags_IsPremultiplied, VROverlayFlags_EnableClickStabilization}) {
        bool bSet = false;
        VROverlay()->GetOverlayFlag(overlay->ulOverlay, unFlag, &bSet);
        EXPECT_TRUE(bSet) << unFlag;
    }

    // A restarted view keeps its overlay.
    const std::optional<ViewOverlay_t> again = CreateViewOverlay("testview", configuration);
    ASSERT_TRUE(again);
    // An equal handle proves the reuse; a second overlay would have a handle of its own.
    EXPECT_EQ(again->ulOverlay, overlay->ulOverlay);
    EXPECT_TRUE(log.Contains("Hooking back up to existing overlay system.webshell.testview"));
}

TEST_F(ViewOverlays, ABadConfigurationOrAMissingThumbnailMakesNoOverlay) {
    VROverlayHandle_t ulLonely = 0;
    // An overlay with this key but no thumbnail: the last case finds it by its overlay_key and
    // must still fail, because a dashboard view needs both.
    ASSERT_EQ(VROverlay()->CreateOverlay("test.lonely", "lonely", &ulLonely), VROverlayError_None);
    const struct {
        const char* pchConfiguration;
        const char* pchLog;
    } cases[] = {
        {R"({"type": "overlay"})", "WebShellApp: Invalidate overlay configuration for bad"},
        {R"({"pixel_size": [1024, 768, 1]})",
         "WebShellApp: Invalidate pixel size in overlay configuration for bad"},
        {R"({"pixel_size": "1024x768"})",
         "WebShellApp: Invalidate pixel size in overlay configuration for bad"},
        {R"({"pixel_size": [100, 100], "type": "dashboard", "overlay_key": "test.lonely"})",
         "Could not find thumbnail overlay to go with dashboard overlay test.lonely"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, because two of them expect the same text and the earlier
        // message would satisfy the later one.
        support::CLogCapture log;
        EXPECT_FALSE(CreateViewOverlay("bad", Configuration(c.pchConfiguration)))
            << c.pchConfiguration;
        EXPECT_TRUE(log.Contains(c.pchLog)) << log.Text();
    }
}

TEST_F(ViewOverlays, ADashboardViewHasAThumbnailThatItFindsAgain) {
    const Json::Value configuration =
        Configuration(R"({"pixel_size": [640, 480], "type": "dashboard"})");
    const std::optional<ViewOverlay_t> overlay = CreateViewOverlay("dash", configuration);
    ASSERT_TRUE(overlay);
    EXPECT_NE(overlay->ulThumbnail, k_ulOverlayHandleInvalid);
    const std::optional<ViewOverlay_t> again = CreateViewOverlay("dash", configuration);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ulThumbnail, overlay->ulThumbnail);

    // The copy is needed because again is const. All three values name the same overlay, so none
    // of their handles may be used after the destruction.
    ViewOverlay_t destroyed = *again;
    DestroyViewOverlay(destroyed);
    VROverlayHandle_t ulFound = 0;
    EXPECT_EQ(VROverlay()->FindOverlay("system.webshell.dash", &ulFound),
              VROverlayError_UnknownOverlay);
}

TEST_F(ViewOverlays, AViewPaintsOnTheHeadsetsAdapter) {
    support::CLogCapture log;
    uint64_t ulLuid = 0;
    VRSystem()->GetOutputDevice(&ulLuid, TextureType_DirectX);
    // Zero would mean that no adapter was reported, and the comparison below would then prove
    // nothing.
    ASSERT_NE(ulLuid, 0u);
    const gpu::CRef<gpu::IDevice> pDevice = CreateViewPaintDevice();
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(pDevice->GetAdapter().ulLuid, ulLuid);
    EXPECT_TRUE(log.Contains("InitD3DDevice, found adapter by luid " + std::to_string(ulLuid)));
    EXPECT_TRUE(log.Contains("InitD3DDevice: Success"));
}

} // namespace
