#include "bridgepage.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"

using namespace support;
using namespace vr;

namespace {

class BridgeFaults : public BridgePage {
protected:
    void SetUp() override { StartSystem(); }
};

// A page from any other origin, even on loopback and with a row of its own, could otherwise
// shut the machine down or start programs through the bridge.
TEST_F(BridgeFaults, OnlyTheWebInterfacesPagesGetTheBridge) {
    OpenPage("/index.html", false);
    EXPECT_EQ(Run("return typeof ZAZAVO"), "\"undefined\"");
}

// A change of the overlay list's stamp alone, with no overlay created or destroyed, must reach
// the page; it was stored before it was compared, and so never did.
TEST_F(BridgeFaults, AChangedOverlayListStampAloneFiresTheOverlayList) {
    ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("webtest.stamp", "stamp", &ulOverlay),
              VROverlayError_None);
    OpenPage("/index.html");
    ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    ASSERT_EQ(Run("window.lists = 0; "
                  "ZAZAVO.RegisterForAllOverlayInfo(() => window.lists++); return window.lists"),
              "1");
    // Let the first frames settle whatever they saw of the start.
    const std::string sSettled = Run("return window.lists");
    ASSERT_EQ(Run("window.lists = 0; return 0"), "0");
    ASSERT_EQ(VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_SortWithNonSceneOverlays, true),
              VROverlayError_None);
    EXPECT_EQ(RunUntil("return window.lists > 0", "true"), "true") << sSettled;
    VR_ShutdownInternal();
}

} // namespace
