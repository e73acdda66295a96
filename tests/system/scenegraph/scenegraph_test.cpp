/*
 * Sends scene graphs as JSON to the compositor's mailbox and checks what it makes of them:
 * placements in the shared overlay block, transforms given on request, pixels in the headset
 * picture, path values and events. The test's process acts as the client "page" and owns an
 * overlay with that key; a graph it sends replaces its previous one, so "{}" takes its nodes away.
 * The compositor works in another process, so most effects are waited for. A reply to a transform
 * request also shows that the graph sent before it has been taken in, which lets tests read the
 * placement right afterwards.
 */
#include "gpu/device.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/containerhandles.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

using namespace support;
using testing::HasSubstr;
using testing::Not;
using namespace vr;

namespace {

/// Another page, whose tree only offers a mountable that holds the test's panel.
CHILD_PROCESS(MountableOffer) {
    // A process of its own has its own connection and mailbox, which end with it. An error code
    // other than 0 ends the child here, and the parent then waits in vain for its line.
    if (VR_Init(VRApplication_Background))
        return 1;
    // The context gets its interfaces from VR_GetGenericInterface, so it can be set up only after
    // VR_Init.
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRReplyMailbox mailbox;
    CSharedBlock<SystemLayerSharedState_t> state;
    VROverlayHandle_t ulOverlay = 0;
    // Register and SharedOverlay_Create return 0 on success but Init returns true, hence the mixed
    // tests. Each runs only if the one before it succeeded, so an unopened block is never locked.
    if (mailbox.Register("offer") || !state.Init() ||
        SharedOverlay_Create(*state.Lock(), "offer", "Offer", ulOverlay))
        return 1;
    // The panel names the overlay key "page" of the parent, so the parent can read in its own
    // overlay where this tree has put the panel.
    mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "update_scene_graph",
        "owning_overlay_key": "offer", "scene_graph": {"type": "mountable",
            "properties": {"sgid": 101, "id": "offered"},
            "children": [{"type": "panel", "properties": {"sgid": 102, "id": "mounted",
                                                          "key": "page", "width": 1}}]}})");
    // The parent goes on once it reads this line. HearParent then keeps the process, and with it
    // the offer, alive until the parent closes the input.
    TellParent("offered");
    HearParent();
    // Taken down in the reverse order of the setup.
    mailbox.Unregister();
    ClearInterfaceContext();
    VR_ShutdownInternal();
    return 0;
}

/// The test's process plays a dashboard page, beside a scene application.
class RunningSceneGraph : public RunningSystem {
protected:
    // The order counts: the system runs before the application and the client connect, and the
    // mailbox and the overlay block need that connection. The overlay is made once the
    // application's colours are in both eyes, so each test starts from a scene that is being
    // drawn.
    void SetUp() override {
        RunningSystem::SetUp();
        m_app.emplace();
        ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        ASSERT_EQ(m_mailbox.Register("page"), VRMailboxError_None);
        // If the block cannot be opened, && skips the wait for the picture.
        ASSERT_TRUE(m_state.Init() && WaitForEyes(k_red, k_green));

        ASSERT_EQ(SharedOverlay_Create(*m_state.Lock(), "page", "Page", m_ulOverlay),
                  VROverlayError_None);
        // Twice as wide as high, which is why a panel 1 m wide is expected to be 0.5 m high in the
        // tests. No pixels are written to it.
        m_pTexture = m_pDevice->CreateTexture({.unWidth = 1000,
                                               .unHeight = 500,
                                               .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                               .unBindFlags = gpu::Bind_ShaderResource,
                                               .unMiscFlags = gpu::Misc_Shared});
        m_state.Lock()
            ->GetOverlay(m_ulOverlay)
            ->SetTexture(0, m_pTexture->GetSharedHandle(), k_fullTextureBounds);
    }
    // Undoes SetUp in reverse order. The members, among them the application, are destroyed after
    // this body and thus after the client's shutdown.
    ~RunningSceneGraph() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    // Puts sScene into the message as it stands, without parsing it, so a test can also send
    // broken text or a bare number. sOwner is the key of the overlay whose tree is meant.
    void SendScene(const std::string& sScene, const std::string& sOwner = "page") {
        m_mailbox.SendMessage(k_pchSystemLayerMailbox,
                              R"({"type": "update_scene_graph", "owning_overlay_key": ")" + sOwner +
                                  R"(", "scene_graph": )" + sScene + "}");
    }

    // Finds a node by its "id" property, not by its sgid. An id that the compositor does not know
    // is answered as well, without a transform, and gives a null value; the request is repeated
    // only until a reply comes.
    Json::Value AskForTransform(const std::string& sId, float flPush = 0) {
        Json::Value request, reply;
        request["type"] = "transform_request";
        request["id"] = sId;
        request["flPushDistance"] = flPush;
        EXPECT_TRUE(WaitFor([&] {
            return !m_mailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request,
                                                  "transform_response", reply);
        }));
        return reply["transform"];
    }

    // Returns a copy taken under the lock, so the caller can compare it while the compositor
    // writes the next one.
    CurvedPanel GetPlacement() { return m_state.Lock()->GetOverlay(m_ulOverlay)->placement; }

    // Compares the position alone, to within 5 mm; the rotation is not looked at.
    [[nodiscard]] bool WaitForPanelAt(const HmdVector3_t& vPlace) {
        return WaitFor([&] {
            return Vector_Distance(Matrix34_GetTranslation(GetPlacement().pose), vPlace) < 0.005f;
        });
    }

    // Optional, so that it can start after the system and be ended by tests that need the scene's
    // colours out of the picture.
    std::optional<CSceneApp> m_app;
    CVRReplyMailbox m_mailbox;
    CSharedBlock<SystemLayerSharedState_t> m_state;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    // The overlay is given just a shared handle, so the texture itself is held here for as long as
    // the fixture lives.
    gpu::CRef<gpu::ITexture> m_pTexture;
    VROverlayHandle_t m_ulOverlay = 0;
};

TEST_F(RunningSceneGraph, APanelIsPlacedAskedForAndCarried) {
    // Sends the same tree each time but for its parent path, so a second call changes what carries
    // the panel and nothing else.
    const auto sendPanel = [&](const std::string& sParentPath) {
        SendScene(R"({"type": "grab-transform", "properties": {"sgid": 1, "translation": [0, 1, -2],
            "should-head-align": false, "lerp-speed": 1, "parent-path": ")" +
                  sParentPath + R"("},
            "children": [{"type": "panel", "properties": {"sgid": 2, "id": "panel", "key": "page",
                                                          "meters-per-pixel": 0.001}}]})");
    };
    sendPanel("");
    // The push goes further along the panel's depth: -2 - 0.5 = -2.5.
    EXPECT_FLOAT_EQ(AskForTransform("panel", 0.5f)["translation"]["z"].asFloat(), -2.5f);
    EXPECT_TRUE(AskForTransform("nobody").isNull());
    // 1000 pixels at 0.001 m each are 1 m, and 500 are 0.5 m.
    EXPECT_FLOAT_EQ(GetPlacement().flWidth, 1);
    EXPECT_FLOAT_EQ(GetPlacement().flHeight, 0.5f);

    sendPanel("/user/hand/right");
    // The answer is not used. It makes sure that the panel hangs on the hand before the hand
    // moves; otherwise the move could come first and carry nothing.
    AskForTransform("panel");
    DebugRequest(2, "pose 0.7 1.4 -0.5");
    // The translation is where the panel starts, not an offset from the hand, which would give
    // (0.7, 2.4, -2.5). It follows the hand's move by 0.5 m to the side and keeps its height and
    // depth.
    EXPECT_TRUE(WaitForPanelAt({{0.5f, 1, -2}}));

    // A tree for an unknown owner and a text that does not parse are each reported in the log, and
    // neither may touch the page's tree: the panel still answers after both.
    SendScene("{}", "nobody");
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "with an unknown owning overlay nobody"));
    SendScene("{ not json");
    EXPECT_TRUE(WaitForLog("scenemixer.txt", "Parse failed for JSON message in mailbox"));
    EXPECT_FALSE(AskForTransform("panel").isNull());
    // This one parses but describes no node, so it replaces the tree and the panel goes.
    SendScene("5");
    EXPECT_TRUE(AskForTransform("panel").isNull());
}

TEST_F(RunningSceneGraph, ATintedPanelCoversTheScene) {
    // The fixture writes no pixels to the texture, so the test relies on this flag and on the
    // black tint for a panel that is opaque and black.
    SetOverlayFlags(*m_state.Lock(), m_ulOverlay, VROverlayFlags_IgnoreTextureAlpha, true);
    SendScene(R"({"type": "transform", "properties": {"sgid": 1, "translation": [0, 0, -2],
        "parent-path": "/user/head"},
        "children": [{"type": "tint", "properties": {"sgid": 2, "color": "#000000"},
            "children": [{"type": "panel", "properties": {"sgid": 3, "key": "page", "width": 1}}]}]})");
    // Above the panel the scene shows, once it has faded in whole.
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        // The middle of each eye must be black in the same picture in which a point a quarter of
        // the way down has exactly the scene's red.
        return picture.AtEye(0).IsNear(k_black, 3) && picture.AtEye(1).IsNear(k_black, 3) &&
               GetScenePixel(picture, Eye_Left, 0.5f, 0.25f) == k_red;
    }));
    // Black alone could also be a missing scene; the colours coming back show that the panel was
    // what covered it.
    SendScene("{}");
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

/// The page's texture is 1000 x 500 pixels, at a millimetre each: black, 2 m ahead of the head.
TEST_F(RunningSceneGraph, APanelIsAsLargeAsItsPixelsSayInBothEyes) {
    // Supplies what GetHeadPointPixel needs to find where a point in front of the head falls in
    // each eye.
    const auto pSystem =
        static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, nullptr));
    ASSERT_TRUE(pSystem);
    SetOverlayFlags(*m_state.Lock(), m_ulOverlay, VROverlayFlags_IgnoreTextureAlpha, true);
    SendScene(R"({"type": "transform", "properties": {"sgid": 1, "translation": [0, 0, -2],
        "parent-path": "/user/head"},
        "children": [{"type": "tint", "properties": {"sgid": 2, "color": "#000000"},
            "children": [{"type": "panel", "properties": {"sgid": 3, "key": "page",
                                                          "meters-per-pixel": 0.001}}]}]})");
    // Points in metres from the head, at the panel's depth. The panel reaches 0.5 m to each side
    // and 0.25 m up and down: (0.47, 0.22) is 3 cm inside both edges, 0.53 is 3 cm past the side
    // and 0.28 is 3 cm past the top. An outside point breaks one limit and keeps the other, so
    // width and height are tested apart.
    const struct {
        HmdVector3_t vInHead;
        bool bOnPanel;
    } points[] = {{{{0.47f, 0.22f, -2}}, true},  {{{-0.47f, -0.22f, -2}}, true},
                  {{{0.53f, 0.2f, -2}}, false},  {{{-0.53f, -0.2f, -2}}, false},
                  {{{0.45f, 0.28f, -2}}, false}, {{{-0.45f, -0.28f, -2}}, false}};
    // Six points in two eyes must all be right in one and the same picture; the first that is
    // wrong sends the wait on to the next picture.
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        for (const EVREye eEye : {Eye_Left, Eye_Right})
            for (const auto& point : points)
                if (!GetHeadPointPixel(shown, *pSystem, eEye, point.vInHead)
                         .IsNear(point.bOnPanel     ? k_black
                                 : eEye == Eye_Left ? k_red
                                                    : k_green,
                                 2))
                    return false;
        return true;
    });
    EXPECT_TRUE(picture);
}

/// A page may send its whole tree in every frame, and retire its nodes each time.
TEST_F(RunningSceneGraph, ATreeResentWhileItIsDrawnEndsWhereTheLastCopyPutsIt) {
    constexpr int k_nSends = 240;
    // Copy number n puts the panel at z = -0.01 n, so the first is at -0.01 and the last at -2.4.
    // Each message retires the ids 1 and 2 and uses them again in its new tree, and the panel must
    // outlive that.
    for (int nSend = 1; nSend <= k_nSends; ++nSend) {
        m_mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "update_scene_graph",
            "owning_overlay_key": "page", "retired_sgids": [1, 2], "scene_graph": {
                "type": "grab-transform", "properties": {"sgid": 1, "lerp-speed": 1,
                                                         "translation": [0, 1, )" +
                                                           std::to_string(-0.01 * nSend) + R"(]},
                "children": [{"type": "panel", "properties": {"sgid": 2, "id": "panel",
                    "key": "page", "meters-per-pixel": 0.001}}]}})");
        // Six times on the way, the panel must be there to answer. Waiting for the reply also lets
        // the compositor catch up with the messages sent so far.
        if (nSend % 40 == 0) {
            EXPECT_FALSE(AskForTransform("panel").isNull()) << nSend;
        }
    }
    // The position of the last copy, so one that is applied late or out of order would show.
    EXPECT_TRUE(WaitForPanelAt({{0, 1, -0.01f * k_nSends}}));
    EXPECT_FLOAT_EQ(GetPlacement().flWidth, 1);
}

/// The sound side reads where each source is from the head, as path values.
TEST_F(RunningSceneGraph, ASoundSourceIsPublishedWhereItIsFromTheHead) {
    // The transform hangs on the head itself, so its translation is also the position expected
    // from the head.
    SendScene(R"({"type": "transform", "properties": {"sgid": 1, "translation": [0.5, 0, -2],
        "parent-path": "/user/head"},
        "children": [{"type": "audiosource", "properties": {"name": "voice",
                                                            "channel": "left"}}]})");
    const CPathAccessor paths(vr_internal::VRPaths());
    const auto read = [&](const char* pchPath) {
        return paths.Get<float>(k_ulRootPathContainer, paths.ToHandle(pchPath));
    };
    const auto count = [&] {
        return paths.Get<int32_t>(k_ulRootPathContainer, paths.ToHandle("/audiosource/count"));
    };
    // The count and a position are waited for together, because the values below are read just
    // once. The source is 2 m ahead, at z = -2, so the sum must be near 0.
    EXPECT_TRUE(WaitFor(
        [&] { return count() == 1 && std::abs(read("/audiosource/0/position/z") + 2) < 0.001f; }));
    EXPECT_NEAR(read("/audiosource/0/position/x"), 0.5f, 0.001f);
    EXPECT_NEAR(read("/audiosource/0/position/y"), 0, 0.001f);
    EXPECT_EQ(paths.GetString(k_ulRootPathContainer, paths.ToHandle("/audiosource/0/name")),
              "voice");
    EXPECT_EQ(paths.GetString(k_ulRootPathContainer, paths.ToHandle("/audiosource/0/channel")),
              "left");
    SendScene("{}");
    EXPECT_TRUE(WaitFor([&] { return count() == 0; }));
}

TEST_F(RunningSceneGraph, AShownOverlayIsPlacedWithoutATreeOfItsOwn) {
    // Writes the whole byte, which clears the other state bits too.
    const auto setShown = [&](bool bShown) {
        m_state.Lock()->GetOverlay(m_ulOverlay)->ucStateBits = bShown ? OverlayState_Shown : 0;
    };
    // Placed while it is still hidden, so the first place at which it appears is already this one.
    SetOverlayTransformAbsolute(*m_state.Lock(), m_ulOverlay, TrackingUniverseStanding,
                                Matrix34_FromTranslation({{1, 2, -3}}));
    setShown(true);
    EXPECT_TRUE(WaitForPanelAt({{1, 2, -3}}));
    // The texture is twice as wide as high, so this height means a width of 1 m.
    EXPECT_FLOAT_EQ(GetPlacement().flHeight, 0.5f);

    // The matrix is now an offset from device 1. One metre ahead of it is z = -1.5, so the test
    // expects the device itself at (-0.2, 1.4, -0.5).
    SetOverlayTransformTrackedDeviceRelative(*m_state.Lock(), m_ulOverlay, 1,
                                             Matrix34_FromTranslation({{0, 0, -1}}));
    EXPECT_TRUE(WaitForPanelAt({{-0.2f, 1.4f, -1.5f}}));

    // The id that the compositor gives the panel in its own tree: for the handle 5 it would be
    // "system.standalone::5_Panel".
    const std::string sPanel = "system.standalone::" + std::to_string(m_ulOverlay) + "_Panel";
    EXPECT_FALSE(AskForTransform(sPanel).isNull());
    setShown(false);
    // Hiding the overlay takes its panel out of the tree, so a request for it is answered without
    // a transform.
    EXPECT_TRUE(WaitFor([&] { return AskForTransform(sPanel).isNull(); }));
}

/// The compositor's own tree shows an overlay by its kind: a cursor or a dashboard tab only where a
/// tree mounts it, a tab only while it is meant for the dashboard, and a system overlay never.
TEST_F(RunningSceneGraph, AnOverlayWithoutATreeIsShownAsItsKindSays) {
    // The dashboard names the point around which a tab bends.
    SendScene(R"({"type": "transform", "properties": {"sgid": 1, "translation": [0, 1, -2],
                                                      "id": "system.standalone::page_CurvatureOrigin"},
        "children": [{"type": "mountedscenegraph",
                      "properties": {"sgid": 2, "mountable_id": "system.standalone::page"}}]})");
    // Panels of a dashboard tab are looked up by the overlay's key, those of the other kinds by
    // its handle.
    const std::string sByHandle = "system.standalone::" + std::to_string(m_ulOverlay) + "_Panel";
    const std::string sByKey = "system.standalone::page_Panel";
    // Each case that is not drawn follows one that draws the same panel, so that its wait ends
    // only once the compositor has seen the change.
    const struct {
        VROverlayTransformType eType;
        uint32_t unFlags;
        // Decides for the absolute overlay alone. The cursor and the first tab are drawn although
        // it is false; the system overlay and the second tab are not, although it is true.
        bool bShown;
        // Refers to one of the two strings above, which live as long as the table.
        const std::string& sPanel;
        bool bDrawn;
    } cases[] = {
        {VROverlayTransform_Absolute, 0, true, sByHandle, true},
        {VROverlayTransform_Absolute, 0, false, sByHandle, false},
        {VROverlayTransform_Cursor, 0, false, sByHandle, true},
        {VROverlayTransform_SystemOverlay, 0, true, sByHandle, false},
        {VROverlayTransform_DashboardTab, VROverlayFlags_VisibleInDashboard, false, sByKey, true},
        {VROverlayTransform_DashboardTab, 0, true, sByKey, false},
    };
    for (const auto& c : cases) {
        {
            // Kind, flags and state change under one lock, so the compositor cannot see a mixture
            // of two cases. The inner block ends the lock before the wait, during which the
            // compositor needs the overlay data itself.
            const auto pState = m_state.Lock();
            SystemLayerOverlay_t& overlay = *pState->GetOverlay(m_ulOverlay);
            overlay.eTransformType = c.eType;
            overlay.unFlags = c.unFlags;
            overlay.ucStateBits = c.bShown ? OverlayState_Shown : 0;
        }
        // A panel that is drawn has a transform and one that is not gives null, so the wait is
        // over when isNull() is the opposite of bDrawn.
        EXPECT_TRUE(WaitFor([&] { return AskForTransform(c.sPanel).isNull() != c.bDrawn; }))
            << c.eType << " " << c.unFlags << " " << c.bShown;
    }
}

/// A dashboard shows a tab by a panel of its own tree, and the tab's owner starts drawing once its
/// overlay reads as visible: a panel that draws an overlay, one without a picture yet too, makes
/// it visible for as long as it does.
TEST_F(RunningSceneGraph, AnOverlayThatAPanelDrawsIsVisibleWhileItDoes) {
    // A second overlay, which is given no texture. Its panel is therefore sized by a height in the
    // tree and not by pixels.
    VROverlayHandle_t ulTab = 0;
    ASSERT_EQ(SharedOverlay_Create(*m_state.Lock(), "tab", "Tab", ulTab), VROverlayError_None);
    // The lock is held in pState for the whole call, since the overlay is passed as a reference
    // into the block.
    const auto isVisible = [&] {
        const auto pState = m_state.Lock();
        return SharedOverlay_IsVisible(*pState, *pState->GetOverlay(ulTab));
    };
    const auto setAlpha = [&](float flAlpha) {
        m_state.Lock()->GetOverlay(ulTab)->fAlpha = flAlpha;
    };
    const std::string sTab = R"({"type": "transform", "properties": {"sgid": 1,
                                                                "translation": [0, 1, -2]},
        "children": [{"type": "panel", "properties": {"sgid": 2, "key": "tab", "height": 1}}]})";
    // Nothing draws the overlay yet, so what follows must come from the panel.
    ASSERT_FALSE(isVisible());

    SendScene(sTab);
    EXPECT_TRUE(WaitFor(isVisible));
    // The test never writes this bit, so it has to come from the compositor.
    EXPECT_TRUE(m_state.Lock()->GetOverlay(ulTab)->ucStateBits & OverlayState_Visible);
    // The panel stays in the tree. An alpha of 0 is enough to make the overlay count as not
    // visible, and restoring it is enough to bring it back.
    setAlpha(0);
    EXPECT_TRUE(WaitFor([&] { return !isVisible(); }));
    setAlpha(1);
    EXPECT_TRUE(WaitFor(isVisible));
    // The transform stays but the panel is gone, so nothing draws the overlay any more.
    SendScene(R"({"type": "transform", "properties": {"sgid": 1}})");
    EXPECT_TRUE(WaitFor([&] { return !isVisible(); }));
    EXPECT_FALSE(m_state.Lock()->GetOverlay(ulTab)->ucStateBits & OverlayState_Visible);
}

TEST_F(RunningSceneGraph, AMountableOfAnotherProcessIsDrawnAtItsFirstMountOnly) {
    // Both mounts are sent before the mountable exists and have to pick it up when it arrives.
    // They stand at x = 0 and x = 1, so the panel's place tells which of them got it.
    SendScene(R"({"children": [
        {"type": "transform", "properties": {"sgid": 1, "translation": [0, 1, -2]},
         "children": [{"type": "mountedscenegraph", "properties": {"sgid": 2,
                                                                     "mountable_id": "offered"}}]},
        {"type": "transform", "properties": {"sgid": 3, "translation": [1, 1, -2]},
         "children": [{"type": "mountedscenegraph", "properties": {"sgid": 4,
                                                                     "mountable_id": "offered"}}]}]})");
    CChildProcess offer = StartChild("MountableOffer");
    ASSERT_TRUE(offer.WaitForLine("offered"));
    EXPECT_TRUE(WaitForPanelAt({{0, 1, -2}}));
    // The panel inside the mountable answers by its own id, with the transform of the mount that
    // carries it.
    const Json::Value mounted = AskForTransform("mounted");
    EXPECT_FLOAT_EQ(mounted["translation"]["x"].asFloat(), 0);
    EXPECT_EQ(m_state.Lock()->GetOverlay(m_ulOverlay)->placement.flWidth, 1);

    // Without its owner, the mountable goes.
    offer.CloseInput();
    // The child ends only after its input closes; 0 also says that its whole setup had succeeded.
    EXPECT_EQ(offer.Wait(), 0);
    EXPECT_TRUE(WaitFor([&] { return AskForTransform("mounted").isNull(); }));
}

/// Every client may write the block's counter of scene-graph ids: whatever one leaves there, no
/// node is given 0, and the compositor does not assert.
TEST_F(RunningSceneGraph, SceneGraphIdsPassOverZeroWhateverTheCounterHolds) {
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    ASSERT_TRUE(pAppCore);
    // Three starts around the wrap of a 32-bit counter: at 0, one step before it and two steps
    // before it. The id that has to be passed over can so fall to the first or to the second call.
    for (const uint32_t unCounter : {0u, UINT32_MAX, UINT32_MAX - 1}) {
        SCOPED_TRACE(unCounter);
        m_state.Lock()->unNextSceneGraphId = unCounter;
        const uint32_t unFirst = pAppCore->NextSceneGraphId();
        const uint32_t unSecond = pAppCore->NextSceneGraphId();
        EXPECT_NE(unFirst, 0u);
        EXPECT_NE(unSecond, 0u);
        // Stepping over 0 must not hand out the same id twice.
        EXPECT_NE(unFirst, unSecond);
    }

    // The compositor draws from the same counter for the nodes that it builds for an overlay.
    m_state.Lock()->unNextSceneGraphId = 0;
    // A new overlay makes the compositor build nodes, for which it draws ids from the counter that
    // was just set to 0.
    VROverlayHandle_t ulOther = 0;
    ASSERT_EQ(SharedOverlay_Create(*m_state.Lock(), "other", "Other", ulOther),
              VROverlayError_None);
    // This line proves that the compositor met the 0. Only after it does the absence of an
    // assertion in the log say something, so the wait comes first.
    EXPECT_TRUE(WaitForLog("appcore_scenemixer.txt", "NextSGID wrapped!"));
    EXPECT_THAT(ReadFile(LogPath("appcore_scenemixer.txt")), Not(HasSubstr("ASSERT")));
}

/// The test plays the streaming driver: it gives the compositor a transform on channel 0, and
/// reads what a grabbed item sends on channel 1.
TEST_F(RunningSceneGraph, APanelFollowsARemoteTransformAndAGrabbedItemSendsItsPlace) {
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    ASSERT_TRUE(pAppCore);
    // A transform counts as current while its own stamp equals the record's. Channel 0 is always
    // stamped 7 here, so receive(7) gives a current transform and receive(8) the same one grown
    // old.
    const auto receive = [&](int64_t nStamp) {
        StampedTransforms_t received{};
        received.transforms[0] = Matrix34_FromTranslation({{0.5f, 1, -2}});
        received.nSetTicks[0] = 7;
        received.nCurrentTicks = nStamp;
        pAppCore->SetTrackingStateRecordB(received);
    };
    receive(7);
    SendScene(R"({"children": [
        {"type": "remote-transform", "properties": {"sgid": 1, "remote-transform-rx": 0},
         "children": [{"type": "panel", "properties": {"sgid": 2, "id": "remote", "key": "page",
                                                       "width": 1}}]},
        {"type": "grab-transform", "properties": {"sgid": 3, "id": "grabbed",
                                                  "translation": [0, 1, -3],
                                                  "remote-transform-tx": 1}}]})");
    EXPECT_TRUE(WaitForPanelAt({{0.5f, 1, -2}}));
    // Both stamps are 0 in an empty record and would pass for equal, so the channel's stamp must
    // differ from 0 first.
    EXPECT_TRUE(WaitFor([&] {
        StampedTransforms_t sent{};
        pAppCore->GetTrackingStateRecordA(&sent);
        return sent.nSetTicks[1] != 0 && sent.nSetTicks[1] == sent.nCurrentTicks &&
               Vector_Distance(Matrix34_GetTranslation(sent.transforms[1]), {{0, 1, -3}}) < 1e-4f;
    }));

    // A stamp that is not the current one is an old transform: the panel goes.
    receive(8);
    EXPECT_TRUE(WaitFor([&] { return AskForTransform("remote").isNull(); }));
    // It stands beside the remote transform in the same tree and must not go with it.
    EXPECT_FALSE(AskForTransform("grabbed").isNull());

    // Once nothing sends on channel 1, its last transform is no longer current.
    SendScene("{}");
    // Still not 0, so the channel was used, but the record's stamp has moved on without it.
    EXPECT_TRUE(WaitFor([&] {
        StampedTransforms_t sent{};
        pAppCore->GetTrackingStateRecordA(&sent);
        return sent.nSetTicks[1] != 0 && sent.nSetTicks[1] != sent.nCurrentTicks;
    }));
}

/// Raw pixels are taken only from a block that the client made, and only as many as it holds.
TEST_F(RunningSceneGraph, ARawImageIsRefusedUnlessItsBlockHoldsIt) {
    const auto pOverlay =
        static_cast<IVROverlay*>(VR_GetGenericInterface(IVROverlay_Version, nullptr));
    ASSERT_TRUE(pOverlay);
    // Four pixels of 4 bytes: the block made below holds 16 bytes.
    const std::array<uint32_t, 4> pixels{0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    // A message names the block by the end of its name alone: "77" means this one.
    const auto pBlock = CreateNamespacedSharedMemory("SetOverlayRawBlock_77", sizeof(pixels),
                                                     IPC::ESharedMemAccess::ReadWrite);
    ASSERT_TRUE(pBlock);
    std::memcpy(pBlock->GetPointer(), pixels.data(), sizeof(pixels));

    // No block is made for "78". 64 x 64 pixels would need 16384 bytes and 5000 x 1 would need
    // 20000, but the block was made for 16, which 2 x 2 fills exactly. The last case loads a
    // second image, so that the first one is replaced.
    const struct {
        const char* pchBlock;
        uint32_t unWidth, unHeight;
        EVREventType eResult;
    } cases[] = {{"78", 2, 2, VREvent_ImageFailed},
                 {"77", 64, 64, VREvent_ImageFailed},
                 {"77", 5000, 1, VREvent_ImageFailed},
                 {"77", 2, 2, VREvent_ImageLoaded},
                 {"77", 2, 2, VREvent_ImageLoaded}};
    std::vector<SharedTextureHandle_t> loaded;
    for (const auto& c : cases) {
        Json::Value message;
        message["type"] = "set_overlay";
        message["overlay_handle"] = std::to_string(m_ulOverlay);
        message["shared_memory_block"] = c.pchBlock;
        message["width"] = c.unWidth;
        message["height"] = c.unHeight;
        m_mailbox.SendMessage(k_pchSystemLayerMailbox, Json_ToCompactString(message));
        VREvent_t event{};
        // Takes one event per try and passes over those of other kinds until the image is reported
        // as loaded or failed.
        EXPECT_TRUE(WaitFor([&] {
            return pOverlay->PollNextOverlayEvent(m_ulOverlay, &event, sizeof(event)) &&
                   (event.eType == VREvent_ImageLoaded || event.eType == VREvent_ImageFailed);
        })) << c.pchBlock
            << " " << c.unWidth;
        EXPECT_EQ(event.eType, c.eResult) << c.pchBlock << " " << c.unWidth;
        EXPECT_EQ(event.data.overlay.ulOverlayHandle, m_ulOverlay);
        // The texture is noted at once, before the next case puts another in its slot.
        if (event.eType == VREvent_ImageLoaded)
            loaded.push_back(m_state.Lock()->GetOverlay(m_ulOverlay)->GetCurrentSlot().ulTexture);
    }
    // The texture now in use is the compositor's and no longer the one that the fixture set.
    EXPECT_TRUE(m_state.Lock()->GetOverlay(m_ulOverlay)->ucStateBits &
                OverlayState_CompositorOwnsTexture);

    // The image that a newer one replaced is let go; the newer one stays.
    ASSERT_EQ(loaded.size(), 2u);
    // Opening gives null once the texture is gone. That may take a moment, so it is waited for;
    // the newer one is tried afterwards, when the older one's release has been seen.
    EXPECT_TRUE(WaitFor([&] {
        return !m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(loaded[0]));
    }));
    EXPECT_TRUE(m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(loaded[1])));
}

} // namespace

/// The pixels of the play-area editor's green.
size_t CountPlayAreaPixels(const HeadsetPicture_t& picture) {
    // The wide tolerance also counts greens that are somewhat lighter or darker, as at blended
    // edges.
    return std::count_if(picture.pixels.begin(), picture.pixels.end(),
                         [](const Rgba_t& pixel) { return pixel.IsNear(k_green, 60); });
}

TEST_F(RunningSceneGraph, ThePlayAreaIsDrawnOnTheFloorWhileItIsEdited) {
    // Looking down at the floor of the system's own room.
    m_app.reset();
    // The application's right eye is green and would be counted, so it has ended before the
    // picture is judged.
    DebugRequest(0, "pose 0.5 1.6 0.5 0 -60 0");
    // Starts from a picture without the green, so what is counted later comes from the nodes sent
    // below.
    ASSERT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& shown) { return CountPlayAreaPixels(shown) == 0; }));
    // A hue of 0.3333 is a third of the way round the colour circle, which is green. The nodes are
    // given the same colour, so one count covers them.
    SendScene(R"({"children": [
        {"type": "playspace-center", "properties": {"sgid": 1}},
        {"type": "playspace-outline", "properties": {"sgid": 2, "outline-color-hsv": [0.3333, 1, 1],
                                                     "center-dot-radius": 0.1,
                                                     "center-color-hsv": [0.3333, 1, 1]}},
        {"type": "playspace-dots", "properties": {"sgid": 3, "max-radius": 2, "tile-size": 0.5,
                                                  "dot-half-size": 0.05,
                                                  "color-hsv": [0.3333, 1, 1]}},
        {"type": "playspace-floorheight-adjust", "properties": {"sgid": 4, "rings-radius": 0.3,
            "rings-half-width": 0.02, "inactive-alpha-scale": 1,
            "rings-color-hsv": [0.3333, 1, 1]}}]})");
    const auto picture = WaitForHeadsetPicture(
        [](const HeadsetPicture_t& shown) { return CountPlayAreaPixels(shown) > 500; });
    EXPECT_TRUE(picture);
    // With this variable set, the picture is also saved to the file it names, to be looked at.
    if (picture && std::getenv("LUMETRA_TEST_PICTURE"))
        picture->SavePng(std::getenv("LUMETRA_TEST_PICTURE"));

    SendScene("{}");
    EXPECT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& shown) { return CountPlayAreaPixels(shown) == 0; }));
}

TEST_F(RunningSceneGraph, TheFloorBeingSetUpIsEstimatedOrDetectedAndThenCommitted) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    // A node that stands on the floor that the editor holds.
    SendScene(R"({"children": [
        {"type": "playspace-floorheight-adjust", "properties": {"sgid": 1}},
        {"type": "constraint", "properties": {"sgid": 2, "id": "floor",
                                              "projection-constraint": 2}}]})");
    // A request without an answer gives null, whose "y" would read as 0, so the translation must
    // be an object before its height counts.
    const auto waitForFloorAt = [&](float flHeight) {
        return WaitFor([&] {
            const Json::Value translation = AskForTransform("floor")["translation"];
            return translation.isObject() &&
                   std::abs(translation["y"].asFloat() - flHeight) < 0.001f;
        });
    };
    // Estimated from the headset: a metre below it.
    m_mailbox.SendMessage(k_pchSystemLayerMailbox,
                          R"({"type": "reset_playspace_floorheight", "value_source": 1})");
    // The head was put at 1.6 m: 1.6 - 1 = 0.6.
    EXPECT_TRUE(waitForFloorAt(0.6f));
    // The cameras' floor replaces the estimate.
    m_mailbox.SendMessage(k_pchSystemLayerMailbox,
                          R"({"type": "floor_detection_result", "pos": -0.25})");
    EXPECT_TRUE(waitForFloorAt(-0.25f));

    m_mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "commit_playspace_floorheight"})");
    std::optional<ERoomSetupChange> eAnnounced;
    // Events of other kinds are read and dropped. Once the change is noted, the loop takes no
    // further event, and the optional keeps the value from one try to the next.
    EXPECT_TRUE(WaitFor([&] {
        for (VREvent_t event; !eAnnounced && VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == VREvent_RoomSetupChanged)
                eAnnounced = event.data.eRoomSetupChange;
        }
        return eAnnounced.has_value();
    }));
    EXPECT_EQ(eAnnounced, RoomSetupChange_FloorHeight);
    TrackedDevicePose_t head{};
    // The announcement may come before the poses follow the new floor, so the head's pose is asked
    // for again until it fits.
    EXPECT_TRUE(WaitFor([&] {
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &head, 1);
        // Row 1, column 3 of the matrix is the height. The floor was committed at -0.25 and
        // becomes the new zero, so the head stands at 1.6 + 0.25 = 1.85.
        return std::abs(head.xfDeviceToAbsoluteTracking.m[1][3] - 1.85f) < 0.001f;
    })) << "the head stands "
        << head.xfDeviceToAbsoluteTracking.m[1][3] << " m above the floor";
}

TEST_F(RunningSceneGraph, TheFloorStickLowersTheFloorBeingSetUpOnlyWhileASceneAllowsIt) {
    constexpr TrackedDeviceIndex_t k_unRightController = 2;
    m_app.reset();
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    // Sends the same nodes each time and changes just the action sets that the scene allows, so a
    // difference in the floor comes from that value.
    const auto sendScene = [&](int nAllowedActionSets) {
        SendScene(R"({"children": [
            {"type": "constructglobals", "properties": {"allowed-action-sets": )" +
                  std::to_string(nAllowedActionSets) + R"(}},
            {"type": "playspace-floorheight-adjust", "properties": {"sgid": 1}},
            {"type": "constraint", "properties": {"sgid": 2, "id": "floor",
                                                  "projection-constraint": 2}}]})");
    };
    // Each answer comes from a frame of its own.
    const auto askForFloor = [&] { return AskForTransform("floor")["translation"]["y"].asFloat(); };
    sendScene(0);
    // The floor must be known to start at 0 before the stick is moved.
    ASSERT_TRUE(WaitFor([&] { return askForFloor() == 0; }));
    // Stays pushed through both scenes that follow, until it is set back to 0 below.
    ASSERT_EQ(DebugRequest(k_unRightController, "input /input/thumbstick/y 1"), "ok");
    // Five answers are five frames in which the held stick must not move the floor.
    for (int nFrame = 0; nFrame < 5; ++nFrame)
        EXPECT_EQ(askForFloor(), 0);

    // The stick has not been touched since, so the permission alone sets the floor moving,
    // downwards and past -0.2.
    sendScene(1);
    EXPECT_TRUE(WaitFor([&] { return askForFloor() < -0.2f; }));
    ASSERT_EQ(DebugRequest(k_unRightController, "input /input/thumbstick/y 0"), "ok");
    float flFloor = 0;
    EXPECT_TRUE(WaitFor([&] { return std::exchange(flFloor, askForFloor()) == flFloor; }));

    m_mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "commit_playspace_floorheight"})");
    // The head was put at 1.6 m, and lowering the floor raises it by the same amount: with the
    // floor at -0.3 it would be 1.9 m.
    EXPECT_TRUE(WaitFor([&] {
        TrackedDevicePose_t head{};
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &head, 1);
        return std::abs(head.xfDeviceToAbsoluteTracking.m[1][3] - (1.6f - flFloor)) < 0.001f;
    }));
}
