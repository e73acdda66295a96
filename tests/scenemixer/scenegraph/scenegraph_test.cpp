/*
 * Sends JSON scene graphs to a CSceneGraphRenderer, has it walk them for made-up frames, and
 * checks the panels, items, answers and notifications that come out. The fixture holds one set of
 * frame inputs, one set of render lists and one renderer; a test changes the inputs, sends a tree,
 * then draws. Drawing moves the clock on by 10 ms and replaces the lists. The renderer keeps
 * smoothing, drags and the dashboard's place from one tree to the next, so the order and number of
 * sends and draws is part of what many tests check. The last test needs no renderer and calls
 * ComputeDashboardPose directly.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "nodejson.h"

#include "scenemixer/scenegraph/placement.h"
#include "support/logcapture.h"
#include "vrcore/asserthandler.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

using namespace vr;

namespace {

// The fixture's findPathPose ignores which path it is asked for, so this value just has to differ
// from the 0 that the grab test sends when the hand lets go.
constexpr PathHandle_t k_ulHand = 7;

// sProperties is spliced in after a comma, so it must hold at least one property. The default
// width of 1 gives a panel of 1 m x 0.5 m, because overlay 1 has 1000 x 500 pixels. For a panel of
// another overlay the tests call Node directly.
Json::Value Panel(const std::string& sProperties = R"("width": 1)",
                  std::vector<Json::Value> children = {}) {
    return Node("panel", R"("overlay_handle": "0x1", )" + sProperties, std::move(children));
}

// sPlace goes into the JSON array as it stands, so it may carry more than three numbers; one
// placement case passes eight. Without an sId the node is sent with an empty id.
Json::Value At(const std::string& sPlace, std::vector<Json::Value> children = {},
               const std::string& sId = "") {
    return Node("transform", R"("id": ")" + sId + R"(", "translation": [)" + sPlace + "]",
                std::move(children));
}

/// Overlays 1 to 3 exist, of 1000 x 500 pixels. The head is at the origin.
class SceneGraph : public testing::Test {
protected:
    // The callbacks read the fixture's members when the renderer calls them, not now, so a test
    // can change m_published, m_ulLastOverlay or m_bHandTracked between two draws and the next
    // walk sees it.
    SceneGraph() {
        m_frame.eTracking = EHeadTrackingState::Running;
        m_frame.poses.fill(k_identityMatrix34);
        // Handle 0 is no overlay. Lowering m_ulLastOverlay makes the higher overlays vanish,
        // whether they are shown by a panel or own a tree.
        m_frame.findOverlay = [this](VROverlayHandle_t ulOverlay) {
            return ulOverlay != 0 && ulOverlay <= m_ulLastOverlay
                       ? std::optional(SGOverlay_t{.sKey = std::to_string(ulOverlay),
                                                   .vTextureSize = {{1000, 500}}})
                       : std::nullopt;
        };
        m_frame.readPoseSample = [this](PathHandle_t ulPath) {
            const auto it = m_published.find(ulPath);
            return it == m_published.end() ? std::nullopt : std::optional(it->second);
        };
        // A tracked hand is device 1 with no offset, so tests move the hand by setting
        // m_frame.poses[1].
        m_frame.findPathPose = [this](PathHandle_t) {
            return m_bHandTracked
                       ? std::optional(SGFrameInputs_t::PathPose_t{1, k_identityMatrix34})
                       : std::nullopt;
        };
    }

    // Replaces the whole tree that ulOwner sent before. An empty list still sends a root with
    // nothing below it, which differs from passing a null tree to the renderer.
    void Send(std::vector<Json::Value> nodes, VROverlayHandle_t ulOwner = 2) {
        m_renderer.SetSceneGraph(ulOwner,
                                 sg::CreateNodeFromJson(Node("root", "", std::move(nodes))));
    }

    // Returns a reference into m_lists, which the next call empties and fills again; a test that
    // needs a frame's panels for longer has to copy them. Time advances before each walk, so the
    // first frame is drawn 0.01 s after the starting time.
    const std::vector<SGPanelRenderEntry>& Draw(int nFrames = 1) {
        while (nFrames-- > 0) {
            m_lists = {};
            m_frame.flNow += 0.01;
            m_renderer.BuildRenderLists(m_frame, m_lists);
        }
        return m_lists.panels;
    }

    // Draws before it looks, so each use moves time and smoothing on by nFrames. It checks the
    // last panel in the list, to within 5 mm, and a failure prints where that panel was.
    testing::AssertionResult LastPanelIsAt(const HmdVector3_t& vExpected, int nFrames = 1) {
        if (Draw(nFrames).empty())
            return testing::AssertionFailure() << "nothing is drawn";
        const HmdVector3_t vPlace = Matrix34_GetTranslation(m_lists.panels.back().geometry.pose);
        return testing::AssertionResult(Vector_Distance(vPlace, vExpected) < 0.005f)
               << testing::PrintToString(vPlace.v);
    }

    // Empties the queue, so a second call returns just what later walks have answered.
    std::vector<CSceneGraphRenderer::TransformResponse_t> TakeTransformResponses() {
        std::vector<CSceneGraphRenderer::TransformResponse_t> responses;
        while (m_renderer.HasTransformResponses())
            responses.push_back(m_renderer.PopTransformResponse());
        return responses;
    }

    // The renderer signals the end with an empty optional, so this too leaves nothing behind for a
    // later check.
    std::vector<Json::Value> TakeVideoCaptureNotifications() {
        std::vector<Json::Value> notifications;
        while (auto notification = m_renderer.PopVideoCaptureNotification())
            notifications.push_back(std::move(*notification));
        return notifications;
    }

    /// The timed poses that another process has published, by path.
    std::map<PathHandle_t, PoseSample_t> m_published;
    // Also covers overlay 2, the default owner of the trees, so a value below 2 would take those
    // trees away.
    VROverlayHandle_t m_ulLastOverlay = 3;
    bool m_bHandTracked = true;
    SGFrameInputs_t m_frame;
    SGRenderLists_t m_lists;
    CSceneGraphRenderer m_renderer;
};

// The half turn [0, 0, 1, 0] has its w first: the child at (1, 1, 0) is doubled to (2, 2, 0), then
// turned about y to (-2, 2, 0). The parent-id chain names nodes that come later in the tree, as
// does reparent-to-panel, so links must not depend on the order of visits.
TEST_F(SceneGraph, NodesPlaceWhatIsBelowThem) {
    m_frame.drivers = {0.25f, 0};
    // Moves the seated origin 1 m up, so that the "Seated" case lands at (0, 1, 0): naming an
    // origin drops the (5, 5, 5) of the transform above it.
    m_frame.xfStandingFromSeated = Matrix34_FromTranslation({{0, 1, 0}});
    // An anchor-u of 9 counts as 1, the right edge: on a 2 m x 1 m panel that is x = 1, and y =
    // 0.5 without an anchor-v. A line from a point to itself has no direction and leaves its panel
    // at that point. The head-facing node at x = 3 turns its +z to the head, so 1 m along it is x
    // = 2. The pinned node starts behind the head and is brought to depth 1, where 45 degrees off
    // axis is 1 m sideways.
    const struct {
        std::vector<Json::Value> nodes;
        HmdVector3_t vExpected;
    } cases[] = {
        {{Node("transform", R"("rotation": [0, 0, 1, 0], "scale": [2, 2, 2])",
               {At("1, 1, 0", {Panel()})})},
         {{-2, 2, 0}}},
        {{At("0, 3, 0, 0, 0, 0, 32, 0", {Panel()})}, {{0, 5, 0}}},
        {{At("5, 5, 5", {Node("transform", R"("parent-origin": "Seated")", {Panel()})})},
         {{0, 1, 0}}},
        {{Node("transform", R"("parent-id": "b")", {Panel()}),
          Node("transform", R"("id": "b", "parent-id": "a")"), At("1, 2, 3", {}, "a")},
         {{1, 2, 3}}},
        {{Panel(R"("width": 2)", {Node("panel-anchor", R"("anchor-u": 9)", {Panel()})})},
         {{1, 0.5f, 0}}},
        {{Node("reparent-to-panel", R"("parent-overlay-key": "1")", {At("1, 0, 0", {Panel()})}),
          At("0, 0, -2", {Panel()})},
         {{1, 0, -2}}},
        {{At("0, 0, 0", {}, "a"), At("1, 0, 0", {}, "b"),
          Node("line-constrained-transform", R"("source-id": "a", "target-id": "b")", {Panel()})},
         {{0.7f, 0, 0}}},
        {{At("1, 0, 0", {}, "a"),
          Node("line-constrained-transform", R"("source-id": "a", "target-id": "a")", {Panel()})},
         {{1, 0, 0}}},
        {{At("3, 0, 0", {Node("head-facing-transform", "", {At("0, 0, 1", {Panel()})})})},
         {{2, 0, 0}}},
        {{At("0, 0, 3",
             {Node("pin-to-view-transform",
                   R"("sgid": 5, "off-axis-limit": 45, "offscreen-z-depth": -1)", {Panel()})})},
         {{1, 0, -1}}},
        {{At("0, 2, 0", {Node("elasticheadtransform", R"("sgid": 5)", {Panel()})})}, {{0, 2, 0}}},
    };
    for (const auto& test : cases) {
        Send(test.nodes);
        // The pointer difference is the index of the failing row, counted from 0.
        EXPECT_TRUE(LastPanelIsAt(test.vExpected)) << "case " << &test - cases;
    }
}

// 1000 pixels at 0.001 m make 1 m, and win over the width of 7. A uv_max of [0.5] halves u alone
// and leaves 500 x 500 pixels, so the panel is square. The dpi case takes 6 m / 1000 pixels from
// "big": 500 pixels x 0.006 m x 2 = 6 m. The anchor case gets the 6 m width of the panel that
// carries the anchor.
TEST_F(SceneGraph, PanelsGetTheirSize) {
    const std::tuple<const char*, float, float> cases[] = {
        {R"("meters-per-pixel": 0.001, "width": 7)", 1, 0.5f},
        {R"("height": 2)", 4, 2},
        {R"("width": 1, "uv_max": [0.5])", 1, 1},
        {R"("target-dpi-panel-id": "big", "uv_max": [0.5], "target-dpi-multiplier": 2)", 6, 6},
        {R"("target-width-anchor-id": "edge")", 6, 3},
    };
    for (const auto& [pchProperties, flWidth, flHeight] : cases) {
        Send({Panel(R"("id": "big", "width": 6)", {Node("panel-anchor", R"("id": "edge")")}),
              Panel(pchProperties)});
        // Stops the test when a panel is missing, since the checks below index the second one.
        ASSERT_EQ(Draw().size(), 2u) << pchProperties;
        EXPECT_FLOAT_EQ(m_lists.panels[1].geometry.flWidth, flWidth) << pchProperties;
        EXPECT_FLOAT_EQ(m_lists.panels[1].geometry.flHeight, flHeight) << pchProperties;
    }
}

// Each bad item must cost no more than its own subtree: a number instead of a node, a type in the
// wrong case, an overlay that does not exist, a panel that needs a laser when there is none, and
// two panels that take their density from each other, which must not recurse without end.
TEST_F(SceneGraph, WhatCannotBePlacedIsLeftOutAndTheRestIsDrawn) {
    Send({5, Node("Panel", "", {Panel()}), Node("panel", R"("overlay_handle": "9")", {Panel()}),
          Panel(R"("requires-laser": true)"), Panel(R"("id": "a", "target-dpi-panel-id": "b")"),
          Panel(R"("id": "b", "target-dpi-panel-id": "a")"),
          Node("trackingstatevisibility", R"("visible-6dof": null)", {Panel()}),
          Node("opacity", R"("opacity": 0.5)",
               {Node("tint-anim", R"("color": ["#FF0000", 7], "animation-seconds": 0)",
                     {Panel()})})});
    // The survivor is the panel below the opacity node. The 7 in its colour list is no colour, so
    // the tint is red, and the alpha of 0.5 comes from the opacity above.
    ASSERT_EQ(Draw().size(), 1u);
    const HmdColor_t tint = m_lists.panels[0].tint;
    EXPECT_EQ(std::tuple(tint.r, tint.g, tint.a), std::tuple(1.0f, 0.0f, 0.5f));
    // Without a tracked position the surviving panel is not drawn either, and the null
    // visible-6dof does not make the other one appear.
    m_frame.eTracking = EHeadTrackingState::RotationOnly;
    EXPECT_TRUE(Draw().empty());
}

// The mountable holds a mount of itself, so following mounts blindly would never end. On its own
// it draws nothing; it needs a mount that is reached from a tree.
TEST_F(SceneGraph, AMountableIsDrawnOnceAndGoesWithItsOwner) {
    const Json::Value mount = Node("mountedscenegraph", R"("mountable_id": "m")");
    Send({Node("mountable", R"("id": "m")", {Panel(), mount})}, 3);
    EXPECT_TRUE(Draw().empty());
    // Two mounts of the same mountable: the first one visited gets it, at x = 1, and the second
    // stays empty. The panel still counts as overlay 3's, the sender of the mountable, not as that
    // of the tree that mounts it.
    Send({At("1, 0, 0", {mount}), At("2, 0, 0", {mount})});
    ASSERT_TRUE(LastPanelIsAt({{1, 0, 0}}));
    EXPECT_EQ(m_lists.panels.size(), 1u);
    EXPECT_EQ(m_lists.panels[0].ulRootOverlay, 3u);
    // Overlay 3 goes while overlay 1, which the panel shows, still exists. The panel therefore
    // disappears because of its owner and not for want of a picture.
    m_ulLastOverlay = 2;
    EXPECT_TRUE(Draw().empty());
}

/// Pages send their trees at frame rate, from the mailbox's thread, while the render thread walks.
TEST_F(SceneGraph, TreesSentWhileItDrawsTakeTurnsCleanly) {
    constexpr int k_nSends = 300;
    std::atomic<bool> bDone = false;
    // The sender touches nothing of the fixture but the renderer; m_frame and m_lists belong to
    // the drawing thread. The retired ids run from 1 to 300, so the first send retires the id of
    // the very node that it carries.
    std::thread sender([&] {
        for (int nSend = 1; nSend <= k_nSends; ++nSend) {
            const std::string sPlace = std::to_string(nSend) + ", 0, 0";
            const uint32_t retired[] = {static_cast<uint32_t>(nSend)};
            m_renderer.SetSceneGraph(
                2,
                sg::CreateNodeFromJson(
                    Node("root", "",
                         {Node("grab-transform", R"("sgid": 1, "parent-path": "/user/hand/right")",
                               {At(sPlace, {Panel(R"("id": "p", "width": 1)")}, "t")})})),
                retired);
            // One request goes with each send, and the total at the end must equal the number of
            // sends, so none may be lost or answered twice when a new tree arrives during a walk.
            Json::Value request;
            request["id"] = "p";
            m_renderer.QueueTransformRequest(request);
            // Clearing and overriding alternate every 25 sends, to have the dashboard's place
            // change under the walk as well. The trees hold no dashboard node, so this does not
            // move the panel that is checked at the end.
            if (nSend % 50 == 0)
                m_renderer.ClearDashboardTransform("resent");
            if (nSend % 50 == 25)
                m_renderer.OverrideDashboardTransform(Matrix34_FromTranslation({{0, 0, -1}}));
        }
        bDone = true;
    });
    size_t unAnswers = 0;
    while (!bDone) {
        Draw();
        unAnswers += TakeTransformResponses().size();
    }
    // The last tree and request may come after the loop's last walk. Once the thread has ended,
    // the draw inside LastPanelIsAt is sure to see them, and what it answers is counted
    // afterwards.
    sender.join();
    EXPECT_TRUE(LastPanelIsAt({{k_nSends, 0, 0}}));
    unAnswers += TakeTransformResponses().size();
    EXPECT_EQ(unAnswers, size_t{k_nSends});
}

// Both parents show overlay 1, so each gets its own copy of the two sub-panels: 2 + 2 x 2 = 6
// entries. The sub-panels are sent before their parents and in reverse order; they must come out
// sorted by sort-order, with a child order that counts from 1 within each parent.
TEST_F(SceneGraph, SubPanelsFollowEachParentInTheirOrder) {
    const std::string sSub = R"("subview_parent_overlay_handle": "1", "sort-order": )";
    Send({Panel(sSub + "2"), Panel(sSub + "1"), Panel(), Panel()});
    std::vector<std::array<uint32_t, 3>> drawn;
    for (const SGPanelRenderEntry& entry : Draw())
        drawn.push_back(
            {entry.unParentSequence, uint32_t(entry.nChildOrder), entry.pPanel->m_unSortOrder});
    EXPECT_EQ(drawn,
              (decltype(drawn){{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {2, 2, 2}}));
}

/// What hangs below a sub-panel is placed on that sub-panel, not on a panel visited meanwhile.
TEST_F(SceneGraph, WhatIsBelowASubPanelHangsOnIt) {
    // Shows overlay 3, so that the sub-panel, which looks for a parent showing overlay 1, does not
    // attach to it.
    const Json::Value onSub = Node("panel", R"("id": "on-sub", "overlay_handle": "3", "width": 1)");
    // The sub-panel lies on its parent at z = -1 and is 1 m x 0.5 m, so its top right corner is
    // (0.5, 0.25, -1). The panel at x = 5 is there to be visited in between: had the anchor taken
    // the latest panel, "on-sub" would be found near it.
    Send({At("0, 0, -1", {Panel()}),
          Panel(R"("id": "sub", "subview_parent_overlay_handle": "1")",
                {Node("panel-anchor", R"("anchor-u": 1)", {onSub})}),
          At("5, 0, 0", {Node("panel", R"("overlay_handle": "3", "width": 1)")})});
    const auto& panels = Draw();
    // The pointer leads into the current lists and holds until the next draw.
    const auto find = [&](const std::string& sId) {
        const auto it = std::ranges::find_if(
            panels, [&](const SGPanelRenderEntry& entry) { return entry.pPanel->m_sId == sId; });
        return it == panels.end() ? nullptr : &*it;
    };
    ASSERT_TRUE(find("on-sub"));
    EXPECT_LT(Vector_Distance(Matrix34_GetTranslation(find("on-sub")->geometry.pose),
                              {{0.5f, 0.25f, -1}}),
              0.005f);
}

/// The system layer reads a frame's panels after the walk, when their tree may be gone.
TEST_F(SceneGraph, APanelEntryKeepsItsTree) {
    Send({Panel(R"("id": "old", "width": 1)")});
    // A copy, not a reference, since the next draw replaces the list. The copied entry has to keep
    // its panel alive by itself.
    const std::vector<SGPanelRenderEntry> kept = Draw();
    Send({Panel(R"("id": "new", "width": 1)")});
    Draw();
    // A null tree removes what the owner had sent, so after this draw neither the renderer nor the
    // lists hold on to the first tree.
    m_renderer.SetSceneGraph(2, nullptr);
    Draw();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].pPanel->m_sId, "old");
}

/// Code may hang a transform on a device by its index; one past the last is not followed.
TEST_F(SceneGraph, ATransformOnADeviceIndexBeyondTheLastIsLeftOut) {
    // The panel is 1 m ahead of device 5, which is 1 m up, hence (0, 1, -1). The index equal to
    // the device count is the first bad one and would read just past the array of poses.
    m_frame.poses[5] = Matrix34_FromTranslation({{0, 1, 0}});
    for (const auto& [unDevice, bDrawn] : {std::pair{5u, true},
                                           {k_unMaxTrackedDeviceCount, false},
                                           {k_unMaxTrackedDeviceCount + 9, false}}) {
        auto pTransform = sg::CreateNodeFromJson(At("0, 0, -1", {Panel()}));
        // The cast holds because At makes a node of type "transform". The node is sent as the
        // tree's root, with no root node around it.
        static_cast<sg::CTransform&>(*pTransform).m_unParentTrackedDevice = unDevice;
        m_renderer.SetSceneGraph(2, std::move(pTransform));
        EXPECT_EQ(!Draw().empty(), bDrawn) << unDevice;
        if (bDrawn) {
            EXPECT_TRUE(LastPanelIsAt({{0, 1, -1}}));
        }
    }
}

/// A streaming driver carries two channels of transforms: what is below a remote transform follows
/// the channel it names while that has something for the frame, and a grab transform sends its
/// place on one.
TEST_F(SceneGraph, RemoteTransformsAreTakenFromAndSentOnTheirChannels) {
    // Channel 1 alone has a transform, so of the six receivers just the one asking for 1.0 is
    // drawn, at (1, 2, 3) + (0, 0, -1). Channel 0 is empty, 2 and -1 are no channels, the text "1"
    // is not a number, and the last names none.
    m_frame.remoteTransforms[1] = Matrix34_FromTranslation({{1, 2, 3}});
    const auto receiving = [](const std::string& sChannel) {
        return Node("remote-transform", sChannel, {At("0, 0, -1", {Panel()})});
    };
    Send({receiving(R"("remote-transform-rx": 1.0)"), receiving(R"("remote-transform-rx": 0)"),
          receiving(R"("remote-transform-rx": 2)"), receiving(R"("remote-transform-rx": -1)"),
          receiving(R"("remote-transform-rx": "1")"), receiving(""),
          Node("grab-transform", R"("translation": [0, 1, 0], "remote-transform-tx": 0)"),
          Node("grab-transform", R"("translation": [0, 5, 0], "remote-transform-tx": 7)")});
    ASSERT_EQ(Draw().size(), 1u);
    EXPECT_TRUE(LastPanelIsAt({{1, 2, 2}}));
    // The grab transform's place goes out on channel 0. Its neighbour asks for channel 7, which
    // does not exist, and must not spill onto channel 1.
    ASSERT_TRUE(m_lists.sentRemoteTransforms[0]);
    EXPECT_EQ(Matrix34_GetTranslation(*m_lists.sentRemoteTransforms[0]), (HmdVector3_t{{0, 1, 0}}));
    EXPECT_FALSE(m_lists.sentRemoteTransforms[1]);

    m_frame.remoteTransforms[1].reset();
    EXPECT_TRUE(Draw().empty());
}

/// Another process publishes a device's timed poses on a path, less often than frames are made.
TEST_F(SceneGraph, APanelOnARemotePoseBlendsItsSamplesAcrossResendsUntilTheyLapse) {
    constexpr PathHandle_t k_ulRemote = 21, k_ulOther = 22;
    // The receive time is fixed at 0 s, so flTime alone is the sample's time on the clock of
    // m_frame.flNow.
    const auto publish = [&](PathHandle_t ulPath, double flTime, float flX) {
        m_published[ulPath] = {.nReceivedTicks = SecondsToAbsoluteTicks(0),
                               .flTimeOffset = flTime,
                               .qWorldFromDriverRotation = k_identityQuaternion,
                               .qDriverFromHeadRotation = k_identityQuaternion,
                               .vPosition = {flX, 0, 0},
                               .qRotation = k_identityQuaternion,
                               .eResult = TrackingResult_Running_OK,
                               .bPoseValid = true};
    };
    const auto send = [&](PathHandle_t ulPath) {
        auto pRemote = sg::CreateNodeFromJson(Node("transform", "", {At("0, 1, 0", {Panel()})}));
        // The property tag marks the path as one of timed samples. Such a path is read through
        // readPoseSample, and not through findPathPose, which would put the panel at the origin
        // here.
        static_cast<sg::CTransform&>(*pRemote).m_parentPath = {"/remote", ulPath,
                                                               k_unPoseSamplePropertyTag};
        m_renderer.SetSceneGraph(2, std::move(pRemote));
    };

    publish(k_ulRemote, 0, 0);
    publish(k_ulOther, 0, 5);
    send(k_ulRemote);
    EXPECT_TRUE(LastPanelIsAt({{0, 1, 0}}));
    // The next frame is at 0.02 s, between the samples at 0 s and 0.1 s: 0.02 / 0.1 = 0.2 of the
    // way from x = 0 to x = 1. A history lost with the old tree would show x = 1 at once.
    publish(k_ulRemote, 0.1, 1);
    send(k_ulRemote);
    // A fifth of the way from one sample to the next, though the tree is new.
    EXPECT_TRUE(LastPanelIsAt({{0.2f, 1, 0}}));
    // Changing the path must not blend the two devices: the panel jumps to x = 5. Back on the
    // first path, ten frames lead past 0.1 s, where the newest sample holds.
    send(k_ulOther);
    EXPECT_TRUE(LastPanelIsAt({{5, 1, 0}}));
    send(k_ulRemote);
    EXPECT_TRUE(LastPanelIsAt({{1, 1, 0}}, 10));

    // The draw is at 1.21 s, 1.11 s after the newest sample, which is too old to be followed. The
    // sample published next is for 1.3 s, still ahead of the frame, and counts alone: blended with
    // the lapsed one, x would fall short of 2.
    m_frame.flNow = 1.2;
    EXPECT_TRUE(Draw().empty());
    publish(k_ulRemote, 1.3, 2);
    EXPECT_TRUE(LastPanelIsAt({{2, 1, 0}}));
    // A sample marked invalid hides the panel at once; the good one before it is not kept in use.
    m_published[k_ulRemote].bPoseValid = false;
    EXPECT_TRUE(Draw().empty());
}

/// The publisher's bytes are its own: a sample without a time is passed over, with a warning.
TEST_F(SceneGraph, ARemotePoseWithoutATimeIsNotFollowed) {
    std::vector<std::string> asserts;
    // Collects asserts while it is in scope. What another process writes may be anything, so it
    // must lead to a warning in the log and not to an assert.
    const CAssertHandlerRegistration handler(
        [&](const char* pchText, auto...) { asserts.emplace_back(pchText); });
    const support::CLogCapture log;
    constexpr PathHandle_t k_ulRemote = 21;
    const auto publish = [&](double flTime) {
        m_published[k_ulRemote] = {.nReceivedTicks = SecondsToAbsoluteTicks(0),
                                   .flTimeOffset = flTime,
                                   .qWorldFromDriverRotation = k_identityQuaternion,
                                   .qDriverFromHeadRotation = k_identityQuaternion,
                                   .vPosition = {1, 0, 0},
                                   .qRotation = k_identityQuaternion,
                                   .eResult = TrackingResult_Running_OK,
                                   .bPoseValid = true};
    };
    auto pRemote = sg::CreateNodeFromJson(Node("transform", "", {At("0, 1, 0", {Panel()})}));
    static_cast<sg::CTransform&>(*pRemote).m_parentPath = {"/remote", k_ulRemote,
                                                           k_unPoseSamplePropertyTag};
    m_renderer.SetSceneGraph(2, std::move(pRemote));

    // In the second round a good sample has been followed just before, and the bad one must still
    // hide the panel rather than leave it on the old place.
    for (const double flNoTime : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        publish(flNoTime);
        EXPECT_TRUE(Draw(2).empty()) << flNoTime;
        // A sound sample after it, still ahead of the frame's time, is followed alone.
        publish(m_frame.flNow + 0.5);
        EXPECT_TRUE(LastPanelIsAt({{1, 1, 0}})) << flNoTime;
    }
    EXPECT_THAT(asserts, testing::IsEmpty());
    EXPECT_TRUE(log.Contains("has no time")) << log.Text();
}

TEST_F(SceneGraph, AGrabbedPanelFollowsTheHandAndStaysWhereItIsLeft) {
    const auto send = [&](PathHandle_t ulPath, std::vector<uint32_t> retired = {}) {
        auto pGrab = sg::CreateNodeFromJson(Node(
            "grab-transform", R"("sgid": 1, "id": "g", "translation": [0, 0, -2])", {Panel()}));
        // Sets the path's handle directly: k_ulHand while the hand holds the panel, 0 once it lets
        // go.
        static_cast<sg::CGrabTransform&>(*pGrab).m_parentPath.ulHandle = ulPath;
        m_renderer.SetSceneGraph(2, std::move(pGrab), retired);
    };
    // The hand starts 0.3 m in front of the head. The first frame shows the panel at its sent
    // translation; from then on the hand's movement changes its place.
    m_frame.poses[1] = Matrix34_FromTranslation({{0, 0, -0.3f}});
    send(k_ulHand);
    EXPECT_TRUE(LastPanelIsAt({{0, 0, -2}}));
    // 0.3 m further: 0.1 one to one, 0.2 linear and (0.2 x 2.5) squared.
    m_frame.poses[1] = Matrix34_FromYaw(k_flPi / 2) * Matrix34_FromTranslation({{0, 0, -0.6f}});
    // The sum is 0.1 + 0.2 + 0.25 = 0.55 m on top of 2 m, and the quarter turn takes -z to -x. One
    // frame is too short to get there, as the movement is smoothed; 100 frames, or 1 s, are
    // enough.
    EXPECT_FALSE(LastPanelIsAt({{-2.55f, 0, 0}}));
    EXPECT_TRUE(LastPanelIsAt({{-2.55f, 0, 0}}, 100));

    m_bHandTracked = false;
    // The tree still says (0, 0, -2), but the place where the hand left the panel wins over it.
    send(0);
    EXPECT_TRUE(LastPanelIsAt({{-2.55f, 0, 0}}, 10));
    // The id is named as retired while the same tree still has a node with it. Such a node counts
    // as living and keeps its place.
    send(0, {1});
    EXPECT_TRUE(LastPanelIsAt({{-2.55f, 0, 0}}));
}

// A half turn is the awkward case, as both ways round are equally long. A node without kept state
// would jump to its goal in the first frame, so staying near z = -0.1 shows that the state
// outlived the new tree. After 2000 frames, 20 s, it has come right round.
TEST_F(SceneGraph, AnElasticTransformTurnsRightRound) {
    const Json::Value elastic = Node("elasticheadtransform", "", {At("0, 0, -0.1", {Panel()})});
    Send({elastic});
    Draw();
    Send({Node("transform", R"("rotation": [0, 0, 1, 0])", {elastic})});
    EXPECT_TRUE(LastPanelIsAt({{0, 0, -0.1f}}));
    EXPECT_TRUE(LastPanelIsAt({{0, 0, 0.1f}}, 2000));
}

TEST_F(SceneGraph, TheDashboardStaysWhereItOpenedUntilItLapses) {
    const Json::Value dashboard = Node("dashboardtransform", "", {Panel()});
    Send({dashboard});
    Draw();
    // The head moves after the dashboard has opened, and 20 frames later the dashboard has not
    // followed.
    m_frame.poses[0] = Matrix34_FromTranslation({{1, 0, 0}});
    EXPECT_TRUE(LastPanelIsAt({{0, 0, 0}}, 20));
    // With no dashboard in the tree for 20 frames, 0.2 s, the old place is forgotten and the next
    // dashboard opens at the head's present place.
    Send({});
    Draw(20);
    Send({dashboard});
    EXPECT_TRUE(LastPanelIsAt({{1, 0, 0}}));
}

/// The user opens the dashboard where they look; the tree that draws it may come later.
TEST_F(SceneGraph, AnOverriddenDashboardPlaceWaitsAWhileForItsTree) {
    const HmdMatrix34_t place = Matrix34_FromTranslation({{0, 1, -1}});
    Send({Panel()});
    m_renderer.OverrideDashboardTransform(place);
    Draw();
    // Taken after the first walk that saw the override. Draw adds 0.01 s, so the two checks are at
    // 5.05 s, when the place is still held, and at 5.15 s, when it is gone.
    const double flOverridden = m_frame.flNow;
    m_frame.flNow = flOverridden + 5.04;
    Draw();
    EXPECT_TRUE(m_renderer.GetDashboardTransform());
    m_frame.flNow = flOverridden + 5.14;
    Draw();
    EXPECT_FALSE(m_renderer.GetDashboardTransform());

    // A tree that asks for a new place gets the overridden one, once.
    Json::Value relatching = Node("root", "", {Node("dashboardtransform", "", {Panel()})});
    // Each send of this tree asks for a new place. The first takes the override and uses it up, so
    // the second falls back to the head, which has moved to x = 3.
    relatching["rootproperties"]["relatchDashboardTransform"] = true;
    const auto sendRelatching = [&] {
        m_renderer.SetSceneGraph(2, sg::CreateNodeFromJson(relatching));
    };
    m_renderer.OverrideDashboardTransform(place);
    sendRelatching();
    EXPECT_TRUE(LastPanelIsAt({{0, 1, -1}}));
    m_frame.poses[0] = Matrix34_FromTranslation({{3, 0, 0}});
    sendRelatching();
    EXPECT_TRUE(LastPanelIsAt({{3, 0, 0}}));
    ASSERT_TRUE(m_renderer.GetDashboardTransform());
    EXPECT_EQ(Matrix34_GetTranslation(*m_renderer.GetDashboardTransform()),
              (HmdVector3_t{{3, 0, 0}}));
}

/// The answer gives the node's place, pushed along its own -z, its rotation and its scale.
TEST_F(SceneGraph, ATransformRequestIsAnsweredFromTheNextWalk) {
    // The rotation is a quarter turn about y, which takes -z to -x, so a push of 0.5 moves x from
    // 1 to 0.5. The push is in metres and not scaled: with the z scale of 4 it would be 2 m.
    Send({At("1, 2, 3",
             {Node("transform", R"("id": "turned", "rotation": [0.70710678, 0, 0.70710678, 0],
                                              "scale": [2, 3, 4])")})});
    // A request waits until a tree is walked, hence the draw between asking and taking. The lambda
    // returns a value, so it cannot use ASSERT_EQ; at(0) throws instead of reading past an empty
    // list.
    const auto ask = [&](const std::string& sId) {
        Json::Value request;
        request["type"] = "transform_request";
        request["id"] = sId;
        request["flPushDistance"] = 0.5;
        m_renderer.QueueTransformRequest(request);
        Draw();
        const auto responses = TakeTransformResponses();
        EXPECT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses.at(0).request, request);
        EXPECT_EQ(JsonGetString(responses[0].response, "type"), "transform_response");
        EXPECT_EQ(JsonGetString(responses[0].response, "id"), sId);
        return responses[0].response;
    };
    // An unknown id is still answered, so that the asker does not wait in vain, but the answer has
    // no transform.
    EXPECT_FALSE(ask("nobody").isMember("transform"));

    const Json::Value transform = ask("turned")["transform"];
    const std::tuple<const char*, const char*, float> expected[] = {
        {"translation", "x", 0.5f}, {"translation", "y", 2}, {"translation", "z", 3},
        {"rotation", "w", 0.7071f}, {"rotation", "x", 0},    {"rotation", "y", 0.7071f},
        {"rotation", "z", 0},       {"scale", "x", 2},       {"scale", "y", 3},
        {"scale", "z", 4}};
    for (const auto& [pchPart, pchAxis, flValue] : expected)
        EXPECT_NEAR(transform[pchPart][pchAxis].asFloat(), flValue, 1e-4f)
            << pchPart << "." << pchAxis;
}

/// A quad sits where it is, or fills the panel that it names. The page that shows the camera hears
/// when its picture is no longer drawn.
TEST_F(SceneGraph, QuadsFillTheirPanelsAndTheCameraPageHearsWhenItsQuadGoes) {
    // The first quad is sent at the root, yet takes the place and the 2 m x 1 m of "screen". The
    // second names a panel that does not exist and is left out.
    Send({At("0, 0, -2", {Panel(R"("id": "screen", "width": 2)")}),
          Node("ltcquad", R"("target-id": "screen", "color": "#FF8000")"),
          Node("ltcquad", R"("target-id": "nowhere")"),
          At("0, 1, 0", {Node("audiosource", R"("name": "voice", "channel": "left")")}),
          At("1, 0, 0", {Node("videocapturequad", R"("width": 0.5)")})});
    Draw();
    const GraphicsDeviceItemLists& items = m_lists.items;
    ASSERT_EQ(items.ltcQuads.size(), 1u);
    EXPECT_EQ(Matrix34_GetTranslation(items.ltcQuads[0].transform), (HmdVector3_t{{0, 0, -2}}));
    EXPECT_EQ(
        std::pair(items.ltcQuads[0].params.quad.flWidth, items.ltcQuads[0].params.quad.flHeight),
        std::pair(2.0f, 1.0f));
    EXPECT_FLOAT_EQ(items.ltcQuads[0].params.vColor.v[0], 1);
    ASSERT_EQ(items.audioSources.size(), 1u);
    EXPECT_EQ(items.audioSources[0].params.sName, "voice");
    EXPECT_EQ(Matrix34_GetTranslation(items.audioSources[0].transform), (HmdVector3_t{{0, 1, 0}}));
    ASSERT_EQ(items.videoCaptureQuads.size(), 1u);
    // No height was sent, and it is passed on as 0 rather than worked out here.
    EXPECT_EQ(std::pair(items.videoCaptureQuads[0].params.flWidth,
                        items.videoCaptureQuads[0].params.flHeight),
              std::pair(0.5f, 0.0f));
    EXPECT_TRUE(TakeVideoCaptureNotifications().empty());

    // The notice comes with the change from drawn to not drawn, so the walk after it must stay
    // silent.
    Send({});
    Draw();
    const std::vector<Json::Value> notifications = TakeVideoCaptureNotifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(JsonGetString(notifications[0], "type"), "videocapturequad_hide");
    Draw();
    EXPECT_TRUE(TakeVideoCaptureNotifications().empty());
}

/// A panel takes its frame's options, from the frame above it or from one that it names by id.
TEST_F(SceneGraph, PanelsTakeTheOptionsOfTheirFrames) {
    // Sent once inside a node that names frame 7 with options, and once with a frame 7 that has
    // none.
    const Json::Value framed =
        Panel(R"("id": "framed", "width": 1, "main-panel-for-frame-page": true)");
    Send({Node("frame-node", R"("frame-id": 7, "suppress-panel-backsides": true,
                                 "allow-input-capture": true,
                                 "override-pre-resize-main-panel-height": 0.4)",
               {Panel(R"("id": "inside", "width": 1)")}),
          Node("associated-frame-node", R"("frame-id": 7)", {framed}),
          Node("associated-frame-node", R"("frame-id": 8)", {Panel(R"("id": "lost")")}),
          Panel(R"("id": "outside", "width": 1)")});
    std::map<std::string, SGPanelRenderEntry> drawn;
    for (const SGPanelRenderEntry& entry : Draw())
        drawn.emplace(entry.pPanel->m_sId, entry);
    // "lost" names frame 8, which is not in the tree, and is left out together with its node.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_TRUE(drawn["inside"].bSuppressBacksides && drawn["inside"].bAllowInputCapture);
    EXPECT_FALSE(drawn["outside"].bSuppressBacksides || drawn["outside"].bAllowInputCapture);
    EXPECT_TRUE(drawn["framed"].bSuppressBacksides);
    // The frame's 0.4 m replaces the height of its main panel, and the width follows from the 2:1
    // picture: 0.8 m instead of the 1 m that was sent.
    EXPECT_FLOAT_EQ(drawn["framed"].geometry.flHeight, 0.4f);
    EXPECT_FLOAT_EQ(drawn["framed"].geometry.flWidth, 0.8f);

    // The frame is found in the tree that is drawn now, not in one sent before it.
    Send({Node("frame-node", R"("frame-id": 7)"),
          Node("associated-frame-node", R"("frame-id": 7)", {framed})});
    ASSERT_EQ(Draw().size(), 1u);
    EXPECT_FALSE(m_lists.panels[0].bSuppressBacksides);
    EXPECT_FLOAT_EQ(m_lists.panels[0].geometry.flHeight, 0.5f);
}

/// A constraint keeps only the heading of what is above it, and may set it on the ground or on the
/// floor that the play area's editing has chosen, which lies 1 m above standing space's ground
/// here.
TEST_F(SceneGraph, AConstraintSetsItsSubtreeUprightOnTheGroundOrTheChosenFloor) {
    // The play area's transform takes 1 m off standing heights, so a floor at 0.5 in the play area
    // lies at 1.5 in standing space. Mode 1 puts the subtree at y = 0 without asking for a floor.
    // Mode 2 draws nothing while the floor is still awaited, and an unknown mode, 3, draws nothing
    // either.
    PlayAreaEditState edit;
    PlayAreaEditorParams editor{.pEditState = &edit};
    m_frame.xfPlayAreaFromStanding = Matrix34_FromTranslation({{0, -1, 0}});
    const HmdMatrix34_t tilted = Matrix34_FromTranslation({{1, 2, 3}}) * Matrix34_FromYaw(1) *
                                 AxisAngleToMatrix34({{1, 0, 0}}, 0.5f) *
                                 Matrix34_FromScale({{2, 2, 2}});
    const struct {
        int32_t nMode;
        EFloorState eFloor;
        std::optional<HmdVector3_t> vExpected;
    } cases[] = {
        {1, EFloorState::None, {{{1, 0, 3}}}},
        {2, EFloorState::Estimated, {{{1, 1.5f, 3}}}},
        {2, EFloorState::AwaitingEstimateIfImplausible, std::nullopt},
        {3, EFloorState::Chosen, std::nullopt},
    };
    for (const auto& [nMode, eFloor, vExpected] : cases) {
        edit.eFloorState = eFloor;
        edit.flFloorHeight = 0.5f;
        m_frame.pPlayAreaEditor = &editor;
        auto pTransform = sg::CreateNodeFromJson(
            Node("transform", "",
                 {Node("constraint", R"("projection-constraint": )" + std::to_string(nMode),
                       {Panel()})}));
        // Sets the matrix directly, to combine a heading of 1 radian with a pitch and a scale.
        static_cast<sg::CTransform&>(*pTransform).m_matrix = tilted;
        m_renderer.SetSceneGraph(2, std::move(pTransform));
        if (!vExpected) {
            EXPECT_TRUE(Draw().empty()) << nMode;
            continue;
        }
        ASSERT_TRUE(LastPanelIsAt(*vExpected)) << nMode;
        const HmdMatrix34_t& pose = m_lists.panels.back().geometry.pose;
        // The heading is all that is left: the pitch of 0.5 and the scale of 2 must both be gone.
        EXPECT_TRUE(IsTransformNear(0.001f, 0.001f, 0.001f, pose,
                                    Matrix34_FromTranslation(*vExpected) * Matrix34_FromYaw(1)))
            << nMode;
    }
}

/// The laser drags a handle to stretch its frame's panel, 1 m x 0.5 m at first, from its centre to
/// the edge that the drag starts towards. The hits are measured on the panel as the drag found it.
TEST_F(SceneGraph, AResizeHandleStretchesItsFrameFromWhereTheDragStarts) {
    // Each send repeats the scale factor of 1, but the size reached by dragging is kept across
    // sends. A new handle id stands for a new drag. The limits of 0.5 and 3 hold the 0.5 m panel
    // between 0.25 m and 1.5 m.
    const auto send = [&](uint32_t unHandleSGID, bool bActive) {
        Send({Node("frame-node",
                   R"("sgid": 1, "frame-id": 1, "frame-resize-scale-min": 0.5,
                      "frame-resize-scale-max": 3)",
                   {At("0, 0, -1", {Panel(R"("id": "p", "width": 1,
                                             "frame-resize-scale-factor": 1)")}),
                    Node("resize-handle", R"("sgid": )" + std::to_string(unHandleSGID) +
                                              R"(, "target-id": "p", "is-active": )" +
                                              (bActive ? "true" : "false"))})});
    };
    // The ray runs straight along -z, so it meets the panel's plane at height flY. The handle
    // comes after the panel in the tree and its stretch may show one frame late, so the second of
    // two frames is measured.
    const auto heightWithLaserAt = [&](float flY) {
        m_frame.laserRay = {{{0, flY, 0}}, {{0, 0, -1}}};
        Draw();
        return Draw().at(0).geometry.flHeight;
    };
    // The first drag starts at 0.125, so 0.25 means a factor of 2 and 1 a factor of 8, held at 3.
    // The second starts at -0.125 with the factor at 3; at -0.0625 that halves to 1.5, or 0.75 m.
    // At 0.1 the laser is on the other side of the centre, and the factor stops at 0.5.
    const struct {
        uint32_t unHandle;
        bool bActive;
        float flLaserY;
        float flHeight;
    } steps[] = {
        {7, true, 0.125f, 0.5f},    // a quarter from the top: halfway from the centre to the edge
        {7, true, 0.25f, 1},        // on the top edge: twice as far
        {7, true, 1, 1.5f},         // far beyond it, as far as the frame may grow
        {7, false, 0, 1.5f},        // let go
        {8, true, 0, 1.5f},         // a new drag from the centre has no measure, and does nothing
        {8, true, -0.125f, 1.5f},   // ... until it moves off: now downwards, at the current size
        {8, true, -0.0625f, 0.75f}, // half as far from the centre
        {8, true, 0.1f, 0.25f},     // past it, as small as the frame may get
    };
    for (const auto& step : steps) {
        send(step.unHandle, step.bActive);
        EXPECT_NEAR(heightWithLaserAt(step.flLaserY), step.flHeight, 1e-4f)
            << step.unHandle << " at " << step.flLaserY;
    }
}

// The line is 5 m long. Buffers of 1 and 1 leave the part from x = 1 to x = 4, whose far end is
// the model's point (0, 0, -1). Buffers of 1 and 4 use up the whole length, so that line is left
// out, as is the model without a source.
TEST_F(SceneGraph, ModelsAndLinesReachTheirLists) {
    const std::string sLine =
        R"("target-id": "end", "thickness": 0.1, "start-buffer": 1, "end-buffer": )";
    Send({Node("line", sLine + "1"), Node("line", sLine + "4"), At("5, 0, 0", {}, "end"),
          Node("rendermodel", ""),
          Node("rendermodel",
               R"("source": "m", "stencil_mask": true, "color": "#00000033", "opacity": 0.5)")});
    Draw();
    ASSERT_EQ(m_lists.items.renderModels.size(), 1u);
    EXPECT_EQ(Matrix34_TransformPoint(m_lists.items.renderModels[0].transform, {{0, 0, -1}}),
              (HmdVector3_t{{4, 0, 0}}));
    // A stencil model goes to a list of its own. Its alpha is 0x33 / 255 = 0.2, times the opacity
    // of 0.5.
    ASSERT_EQ(m_lists.items.stencilModels.size(), 1u);
    EXPECT_FLOAT_EQ(m_lists.items.stencilModels[0].params.color.a, 0.1f);
}

// A head pitched up by 15 degrees or down by 50 gives a level dashboard; at 35 and 70 degrees up
// the dashboard takes the full pitch, not just the part beyond some limit. The heading of 1 radian
// is kept in each case.
TEST(DashboardPose, IsLevelUnlessTheUserLooksWellUp) {
    const auto facing = [](float flPitch) {
        return Matrix34_FromYaw(1) * AxisAngleToMatrix34({{1, 0, 0}}, DegreesToRadians(flPitch));
    };
    for (const auto& [flHead, flExpected] : {std::pair{15, 0}, {-50, 0}, {35, 35}, {70, 70}})
        EXPECT_TRUE(IsTransformNear(1, 0.002f, 0.001f, ComputeDashboardPose(facing(flHead), false),
                                    facing(flExpected)))
            << flHead;
}

} // namespace
