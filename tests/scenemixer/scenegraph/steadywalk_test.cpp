/*
 * Draws small scene graphs through a real renderer and checks two things about its repeated walks:
 * that an unchanged tree costs no heap allocation once warmed up, and that nothing found in one
 * tree lingers into the next. The fixture holds the frame inputs, the render lists and the
 * renderer, all of which outlive a single draw. A test sends a tree first and then draws it,
 * comparing the panel ids in drawing order. Each draw empties the lists and moves the clock on
 * before the renderer fills them again.
 */
#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "nodejson.h"

#include "support/counting/allocations.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

/// Ids longer than a string keeps in place, so that each copy of one would allocate.
constexpr char k_pchCorner[] = "the dashboard's lower left corner";

/// Overlays 1 to 3 exist, of 1000 x 500 pixels. The head is at the origin.
class SteadyWalk : public testing::Test {
protected:
    SteadyWalk() {
        m_frame.eTracking = EHeadTrackingState::Running;
        m_frame.poses.fill(k_identityMatrix34);
        // An overlay's key is the digit of its handle, so handle 1 has the key "1", which the
        // reparenting nodes below name. This holds for single digits only. Handle 0 and those
        // above 3 yield no overlay.
        m_frame.findOverlay = [](VROverlayHandle_t ulOverlay) {
            return ulOverlay != 0 && ulOverlay <= 3
                       ? std::optional(SGOverlay_t{.sKey = std::string(1, char('0' + ulOverlay)),
                                                   .vTextureSize = {{1000, 500}}})
                       : std::nullopt;
        };
    }

    void Send(std::vector<Json::Value> nodes) {
        m_renderer.SetSceneGraph(2, sg::CreateNodeFromJson(Node("root", "", std::move(nodes))));
    }

    /// The panels' ids in the order drawn.
    std::vector<std::string> Draw() {
        // Clearing a vector keeps its capacity, so a later draw of as many panels can refill it
        // without allocating.
        m_lists.panels.clear();
        m_lists.items.Clear();
        m_frame.flNow += 0.01;
        m_renderer.BuildRenderLists(m_frame, m_lists);
        std::vector<std::string> ids;
        for (const SGPanelRenderEntry& entry : m_lists.panels)
            ids.push_back(entry.pPanel->m_sId);
        return ids;
    }

    SGFrameInputs_t m_frame;
    SGRenderLists_t m_lists;
    CSceneGraphRenderer m_renderer;
};

// A tree with a node of each kind that the walk finds again by an id, an overlay or a frame.
TEST_F(SteadyWalk, WalkingAnUnchangedTreeAllocatesNothing) {
    // A std::string, because two string literals cannot be joined with a plus sign.
    const std::string sCorner = k_pchCorner;
    // Each lookup has its target in the same tree: the corner anchor gives a width, the
    // transform's id a parent, key "1" the main panel, the mountable's id its mounting node, and
    // frame 7 its associated node.
    Send({Node("transform", R"("id": "the dashboard's own place", "translation": [0, 1, -2])",
               {Node("panel", R"("id": "the dashboard's main panel", "overlay_handle": "1",
                                  "width": 2)",
                     {Node("panel-anchor", R"("id": ")" + sCorner + R"(", "anchor-u": 0)")})}),
          Node("panel", R"("id": "the dashboard's sub-panel", "overlay_handle": "3",
                           "subview_parent_overlay_handle": "1")"),
          Node("panel", R"("id": "as wide as the corner's panel", "overlay_handle": "3",
                           "target-width-anchor-id": ")" +
                            sCorner + R"(")"),
          Node("transform", R"("id": "placed on the dashboard's own place",
                               "parent-id": "the dashboard's own place")",
               {Node("panel", R"("id": "on the dashboard", "overlay_handle": "3", "width": 1)")}),
          Node("reparent-to-panel", R"("parent-overlay-key": "1")",
               {Node("panel", R"("id": "reparented", "overlay_handle": "3", "width": 1)")}),
          Node("mountable", R"("id": "a mountable with a long name")",
               {Node("panel", R"("id": "mounted", "overlay_handle": "3", "width": 1)")}),
          Node("mountedscenegraph", R"("mountable_id": "a mountable with a long name")"),
          Node("frame-node", R"("frame-id": 7)"),
          Node("associated-frame-node", R"("frame-id": 7)",
               {Node("panel", R"("id": "framed", "overlay_handle": "3", "width": 1)")})});
    const std::vector<std::string> first = Draw();
    // One for each panel node in the tree, so a lookup that failed and dropped its panel would
    // show here rather than make the later count cheaper.
    ASSERT_EQ(first.size(), 7u) << testing::PrintToString(first);
    // Buffers that are kept between walks may still grow in the first few, so these go uncounted.
    for (int nWarmUp = 0; nWarmUp < 3; ++nWarmUp)
        ASSERT_EQ(Draw(), first);

    constexpr int k_nFrames = 20;
    const size_t unBefore = support::GetThreadAllocations();
    // Repeats the steps of Draw without collecting ids, since copying those strings would itself
    // allocate and spoil the count.
    for (int nFrame = 0; nFrame < k_nFrames; ++nFrame) {
        m_lists.panels.clear();
        m_lists.items.Clear();
        m_frame.flNow += 0.01;
        m_renderer.BuildRenderLists(m_frame, m_lists);
    }
    // The sum over all the frames, so a single allocation in any one of them fails the test. It is
    // read before the last Draw, which allocates.
    EXPECT_EQ(support::GetThreadAllocations() - unBefore, 0u);
    EXPECT_EQ(Draw(), first);
}

// The walk keeps what it found for the next, which must still find only what it has itself.
TEST_F(SteadyWalk, WhatTheLastWalkFoundIsNotFoundInTheNext) {
    // Built afresh for each tree, since Send moves its nodes into the graph.
    const auto placed = [] {
        return Node("transform", R"("parent-id": "the dashboard's own place")",
                    {Node("panel", R"("id": "placed", "overlay_handle": "3", "width": 1)")});
    };
    const auto reparented = [] {
        return Node("reparent-to-panel", R"("parent-overlay-key": "1")",
                    {Node("panel", R"("id": "reparented", "overlay_handle": "3", "width": 1)")});
    };
    Send({Node("transform", R"("id": "the dashboard's own place", "translation": [0, 1, -2])",
               {Node("panel", R"("id": "main", "overlay_handle": "1", "width": 2)")}),
          placed(), reparented()});
    EXPECT_EQ(Draw(), (std::vector<std::string>{"main", "placed", "reparented"}));
    // The same renderer now gets a tree without the transform and main panel that both nodes refer
    // to. A parent remembered from the last walk would still place these panels; without one,
    // neither is drawn.
    Send({placed(), reparented()});
    EXPECT_EQ(Draw(), std::vector<std::string>{});
}

} // namespace
