// A page's scene graph, as the compositor draws it, and as a compositor that starts later gets it.

#include "bridgepage.h"

#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/overlay.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace support;
using namespace vr;

namespace {

constexpr Rgba_t k_white{255, 255, 255, 255};

/// A page that the test's overlay of 1000 x 500 white pixels shows; the test is the runtime's
/// client, and asks the compositor's system layer where the page's panel is.
class ScenePage : public BridgePage {
protected:
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        ASSERT_EQ(m_mailbox.Register("webtest_scene"), VRMailboxError_None);
        ASSERT_EQ(VROverlay()->CreateOverlay("webtest.scene", "scene", &m_ulOverlay),
                  VROverlayError_None);
        const std::vector<uint8_t> pixels(1000 * 500 * 4, 255);
        ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, pixels.data(), 1000, 500, 4),
                  VROverlayError_None);
        OpenPage("/index.html", true, "webtest.scene");
        ASSERT_EQ(RunUntil("return ZAZAVO.Environment()", "2"), "2");
    }
    void TearDown() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    /// The page sends a panel of its overlay, 2 m ahead of the head, at 1 mm a pixel.
    void SendPanel() {
        ASSERT_EQ(Run(R"(return ZAZAVO.UpdateSceneGraph(JSON.stringify({type: 'transform',
            properties: {sgid: 1, translation: [0, 0, -2], 'parent-path': '/user/head'},
            children: [{type: 'panel', properties: {sgid: 2, id: 'webtest_panel',
                        key: 'webtest.scene', 'meters-per-pixel': 0.001}}]}), []))"),
                  "undefined");
    }

    /// Whether the running compositor has the page's panel.
    bool CompositorHasThePanel() {
        Json::Value request, reply;
        request["type"] = "transform_request";
        request["id"] = "webtest_panel";
        return !m_mailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request,
                                              "transform_response", reply) &&
               !reply["transform"].isNull();
    }

    static uint32_t CompositorProcessId() {
        ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
        return pSystem ? pSystem->GetSceneMixerProcessId() : 0;
    }

    CVRReplyMailbox m_mailbox;
    VROverlayHandle_t m_ulOverlay = k_ulOverlayHandleInvalid;
};

TEST_F(ScenePage, APanelIsAsLargeAsThePagesPixelsSay) {
    SendPanel();
    // 1 m wide and 0.5 m high: at each corner, a point 3 cm inside both edges is on the panel,
    // and points 3 cm outside either edge are not.
    const auto showsThePanel = [](const HeadsetPicture_t& shown, EVREye eEye, float flRight,
                                  float flUp) {
        const auto isWhite = [&](float flX, float flY) {
            return GetHeadPointPixel(shown, *VRSystem(), eEye, {{flRight * flX, flUp * flY, -2}})
                .IsNear(k_white, 8);
        };
        return isWhite(0.47f, 0.22f) && !isWhite(0.53f, 0.2f) && !isWhite(0.45f, 0.28f);
    };
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        for (const EVREye eEye : {Eye_Left, Eye_Right})
            for (const float flRight : {-1.f, 1.f})
                for (const float flUp : {-1.f, 1.f})
                    if (!showsThePanel(shown, eEye, flRight, flUp))
                        return false;
        return true;
    });
    EXPECT_TRUE(picture);
}

TEST_F(ScenePage, ACompositorThatStartsAgainGetsTheLastSceneGraph) {
    SendPanel();
    ASSERT_TRUE(WaitFor([&] { return CompositorHasThePanel(); }));
    const uint32_t unFirst = CompositorProcessId();
    ASSERT_NE(unFirst, 0u);

    ASSERT_EQ(kill(pid_t(unFirst), SIGKILL), 0);
    CChildProcess second = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t unNow = CompositorProcessId();
        return unNow != 0 && unNow != unFirst;
    }));
    // The page sends nothing new: its last tree must reach the new compositor by itself.
    EXPECT_TRUE(WaitFor([&] { return CompositorHasThePanel(); }));
}

} // namespace
