#include "scenemixer/scenegraph/scenegraphrenderer.h"

#include "vrcore/json.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

constexpr VROverlayHandle_t k_ulOwner = 2;
constexpr uint32_t k_unPanelSGID = 500;

Json::Value Node(const std::string& sType, const std::string& sProperties) {
    Json::Value node;
    node["type"] = sType;
    EXPECT_EQ(Json_ParseString("{" + sProperties + "}", node["properties"]), JsonResult_Ok);
    return node;
}

/// A scene with a panel "target" of overlay 1, and the play-area nodes that act on it. The head
/// is at the origin and looks along -z; the play area lies as standing space does.
class PlayAreaEditing : public testing::Test {
protected:
    PlayAreaEditing() {
        m_frame.eTracking = EHeadTrackingState::Running;
        m_frame.poses.fill(k_identityMatrix34);
        m_frame.findOverlay = [](VROverlayHandle_t ulOverlay) {
            return ulOverlay == 1 || ulOverlay == k_ulOwner
                       ? std::optional(SGOverlay_t{.vTextureSize = {{100, 100}}})
                       : std::nullopt;
        };
        m_frame.findPathPose = [](PathHandle_t) { return std::nullopt; };
        m_frame.pPlayAreaEditor = &m_editor;
        m_frame.xfPlayAreaFromStanding = k_identityMatrix34;
        m_frame.getControllerLowestPoints = [this] { return m_controllers; };
        m_editor.pEditState = &m_edit;
    }

    void Send(std::vector<Json::Value> nodes, std::span<const uint32_t> retiredSGIDs = {}) {
        Json::Value root = Node("root", R"("sgid": 1)");
        // The nodes come first, so that they wait for the panel.
        for (Json::Value& node : nodes)
            root["children"].append(std::move(node));
        root["children"].append(Node("panel", R"("sgid": 500, "id": "target", "width": 1,
                                                 "overlay_handle": "1")"));
        m_renderer.SetSceneGraph(k_ulOwner, sg::CreateNodeFromJson(root), retiredSGIDs);
    }

    void SendInteractions() {
        Send({Node("playspace-circle-perimeter-interaction",
                   R"("sgid": 501, "target-id": "target", "radius-range": [])"),
              Node("playspace-draw-interaction",
                   R"("sgid": 502, "target-id": "target", "interaction-range": [0, 10])")});
    }

    /// One frame with these events on the panel, at points of the floor.
    void Draw(std::vector<std::pair<EVREventType, HmdVector3_t>> events = {}) {
        m_frame.panelEvents.clear();
        for (const auto& [eType, vHit] : events)
            m_frame.panelEvents.push_back({eType, k_unPanelSGID, vHit, {{0, 1, 0}}});
        m_frame.flNow += 0.01;
        SGRenderLists_t lists;
        m_renderer.BuildRenderLists(m_frame, lists);
    }

    SGFrameInputs_t m_frame;
    PlayAreaEditState m_edit;
    PlayAreaEditorParams m_editor;
    std::vector<HmdVector3_t> m_controllers;
    CSceneGraphRenderer m_renderer;
};

TEST_F(PlayAreaEditing, APanelServesOneInteractionAtATime) {
    m_edit.SetCenter({{1, 1}}, false);
    m_edit.flCircleRadius = 1;
    SendInteractions();

    // On the circle's edge, the circle takes the panel; the drawing stops hovering.
    Draw({{VREvent_MouseMove, {{2, 0, 1}}}});
    EXPECT_TRUE(m_editor.bHover);
    Draw({{VREvent_MouseButtonDown, {{2, 0, 1}}}, {VREvent_MouseMove, {{4, 0, 1}}}});
    EXPECT_FLOAT_EQ(m_edit.flCircleRadius, 3);

    // Its radius stops at the bounds of its range.
    Draw({{VREvent_MouseMove, {{9, 0, 1}}}});
    EXPECT_FLOAT_EQ(m_edit.flCircleRadius, 5);
    Draw({{VREvent_MouseMove, {{1, 0, 1.1f}}}});
    EXPECT_FLOAT_EQ(m_edit.flCircleRadius, 0.75f);
    EXPECT_TRUE(m_edit.GetStrokePoints().empty()) << "the drawing had the panel too";

    // Once it lets go, the drawing takes the panel and draws a stroke.
    Draw({{VREvent_MouseButtonUp, {{1, 0, 1.1f}}}});
    EXPECT_FALSE(m_editor.bHover);
    Draw({{VREvent_MouseMove, {{3, 0, 3}}}});
    Draw({{VREvent_MouseButtonDown, {{3, 0, 3}}},
          {VREvent_MouseMove, {{3, 0, 5}}},
          {VREvent_MouseMove, {{5, 0, 5}}},
          {VREvent_MouseMove, {{6, 0, 6}}}});
    EXPECT_FLOAT_EQ(m_edit.flCircleRadius, 0.75f);
    EXPECT_GE(m_edit.GetStrokePoints().size(), 3u);
}

TEST_F(PlayAreaEditing, ARetiredNodeLetsGoOfItsPanel) {
    m_edit.SetCenter({{1, 1}}, false);
    m_edit.flCircleRadius = 1;
    SendInteractions();
    Draw({{VREvent_MouseMove, {{2, 0, 1}}}});
    Draw({{VREvent_MouseButtonDown, {{2, 0, 1}}}});

    // The tree comes again without the circle, which never hears the button go up.
    const uint32_t unCircle = 501;
    Send({Node("playspace-draw-interaction",
               R"("sgid": 502, "target-id": "target", "interaction-range": [0, 10])")},
         {&unCircle, 1});
    Draw({{VREvent_MouseMove, {{3, 0, 3}}}});
    Draw({{VREvent_MouseButtonDown, {{3, 0, 3}}},
          {VREvent_MouseMove, {{3, 0, 5}}},
          {VREvent_MouseMove, {{5, 0, 5}}}});
    EXPECT_GE(m_edit.GetStrokePoints().size(), 3u);
}

TEST_F(PlayAreaEditing, NodesWaitForTheirPanel) {
    SendInteractions();
    m_frame.findOverlay = [](VROverlayHandle_t ulOverlay) {
        return ulOverlay == k_ulOwner ? std::optional(SGOverlay_t{}) : std::nullopt;
    };
    m_edit.SetCenter({{1, 1}}, false);
    Draw({{VREvent_MouseMove, {{2, 0, 1}}}});
    EXPECT_FALSE(m_editor.bHover);

    m_frame.pPlayAreaEditor = nullptr;
    m_frame.findOverlay = [](VROverlayHandle_t) {
        return std::optional(SGOverlay_t{.vTextureSize = {{100, 100}}});
    };
    Draw({{VREvent_MouseMove, {{2, 0, 1}}}});
    EXPECT_FALSE(m_editor.bHover);
}

TEST_F(PlayAreaEditing, TheFloorStaysBelowTheControllers) {
    Send({Node("playspace-floorheight-adjust", R"("sgid": 503)")});
    m_edit.eFloorState = EFloorState::Estimated;
    m_edit.flFloorHeight = 0.3f;

    // The lowest of the controllers counts: the floor comes down to it at once.
    const struct {
        float flLowestController;
        float flExpectedFloor;
    } steps[] = {
        {0, 0},         // below the floor: the floor comes down
        {0.5f, 0},      // a little above it: the floor stays
        {0.7f, 0},      // far above it: the floor stays, but is far from the controllers
        {0.15f, 0.15f}, // near it again after that: the floor goes up to it
        {0.3f, 0.15f},  // and no longer far, it stays
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.flLowestController);
        m_controllers = {{{1, step.flLowestController + 1, 0}}, {{0, step.flLowestController, 1}}};
        Draw();
        EXPECT_FLOAT_EQ(m_edit.flFloorHeight, step.flExpectedFloor);
    }
    EXPECT_EQ(m_edit.eFloorState, EFloorState::Chosen);
}

TEST_F(PlayAreaEditing, TheFloorIsDraggedAndIgnoresDetectionMeanwhile) {
    Send({Node("playspace-floorheight-adjust",
               R"("sgid": 503, "target-id": "target", "interaction-range": [0, 5])")});
    m_edit.eFloorState = EFloorState::Estimated;
    m_edit.flFloorHeight = 0;

    // The laser from (0, 1, 0) to a point on the floor 1 m ahead takes hold of the floor there.
    Draw({{VREvent_MouseMove, {{0, 0, -1}}}});
    EXPECT_TRUE(m_editor.floorAdjust.bActive);
    Draw({{VREvent_MouseButtonDown, {{0, 0, -1}}}});
    EXPECT_TRUE(m_editor.floorAdjust.bDragging);

    // Pointing lower drags the floor down along the laser; a pending height is dropped.
    m_edit.SetPendingFloorHeight(0.4f);
    Draw({{VREvent_MouseMove, {{0, -1, -1}}}});
    EXPECT_NEAR(m_edit.flFloorHeight, 1 - std::sqrt(2.0f) * 2 / std::sqrt(5.0f), 1e-5f);
    EXPECT_EQ(m_edit.eFloorState, EFloorState::Chosen);
    EXPECT_EQ(m_edit.TakePendingFloorHeight(), 0);

    Draw({{VREvent_MouseButtonUp, {{0, -1, -1}}}});
    EXPECT_FALSE(m_editor.floorAdjust.bDragging);

    // Once chosen, the floor takes no pending height; before, it does.
    m_edit.SetPendingFloorHeight(0.4f);
    Draw();
    EXPECT_NE(m_edit.flFloorHeight, 0.4f);
    m_edit.eFloorState = EFloorState::Estimated;
    m_edit.SetPendingFloorHeight(0.4f);
    Draw();
    EXPECT_EQ(m_edit.flFloorHeight, 0.4f);
    EXPECT_EQ(m_edit.eFloorState, EFloorState::Detected);
}

TEST_F(PlayAreaEditing, TheCentreAndForwardComeFromTheHead) {
    Send({Node("playspace-center", R"("sgid": 504, "one-shot": true)")});
    m_frame.poses[k_unTrackedDeviceIndex_Hmd] =
        Matrix34_FromTranslation({{1, 1.7f, 2}}) * AxisAngleToMatrix34({{1, 0, 0}}, -1.5f);
    Draw();
    ASSERT_TRUE(m_edit.GetCenter());
    EXPECT_FLOAT_EQ(m_edit.GetCenter()->v[1], 2);
    EXPECT_FALSE(m_edit.GetForward()) << "looking nearly straight down gives no forward";

    m_frame.poses[k_unTrackedDeviceIndex_Hmd] =
        Matrix34_FromTranslation({{3, 1.7f, 3}}) * AxisAngleToMatrix34({{0, 1, 0}}, 1.5707964f);
    Draw();
    EXPECT_FLOAT_EQ(m_edit.GetCenter()->v[0], 1) << "one shot keeps the centre";
    ASSERT_TRUE(m_edit.GetForward());
    EXPECT_NEAR(m_edit.GetForward()->v[0], -1, 1e-5f);
}

TEST_F(PlayAreaEditing, DrawingParametersReachTheEditor) {
    std::vector<FloorDetectionPoint_t> points(3);
    points[0].vPosition = {{0.5f, 0, 0}};
    points[1].vPosition = {{3, 0, 0}};
    points[2].vPosition = {{0, 0, 9}};
    double flDetectionTime = 1;
    m_frame.getFloorDetection = [&] {
        return SGFrameInputs_t::FloorDetection_t{flDetectionTime, points};
    };
    m_frame.poses[k_unTrackedDeviceIndex_Hmd] = Matrix34_FromTranslation({{0.25f, 1.7f, 0.5f}});
    m_edit.eFloorState = EFloorState::Estimated;
    Send({Node("playspace-outline", R"("sgid": 505, "hue-speed": 3)"),
          Node("playspace-dots", R"("sgid": 506, "max-radius": 2)"),
          Node("playspace-floordetection-geo", R"("sgid": 507, "draw-range": [1, 5])")});
    Draw();
    EXPECT_EQ(m_editor.outline.params.flCircleHueSpeed, 3);
    EXPECT_TRUE(m_editor.dots.bEnabled);
    EXPECT_EQ(m_editor.dots.vCenter.v[1], 0.5f);
    EXPECT_TRUE(m_editor.bFloorDetection);
    ASSERT_EQ(m_edit.floorDetectionPoints.size(), 1u);
    EXPECT_EQ(m_edit.floorDetectionPoints[0].vPosition.v[0], 3);

    points.clear();
    Draw();
    EXPECT_EQ(m_edit.floorDetectionPoints.size(), 1u) << "the same time, the same points";

    m_edit.eFloorState = EFloorState::Chosen;
    flDetectionTime = 2;
    Draw();
    EXPECT_FALSE(m_editor.bFloorDetection);
    EXPECT_EQ(m_edit.floorDetectionPoints.size(), 1u);
}

TEST_F(PlayAreaEditing, ANodeTakingTheIdOfAnotherClassStartsAfresh) {
    m_edit.eFloorState = EFloorState::Estimated;
    Send({Node("playspace-floorheight-adjust",
               R"("sgid": 600, "target-id": "target", "interaction-range": [0, 5])")});
    Draw({{VREvent_MouseMove, {{0, 0, -1}}}});
    Draw({{VREvent_MouseButtonDown, {{0, 0, -1}}}});
    ASSERT_TRUE(m_editor.floorAdjust.bDragging);

    // A sender may give the id to a node of another class; it does not inherit the drag.
    m_edit.SetCenter({{1, 1}}, false);
    m_edit.flCircleRadius = 1;
    Send({Node("playspace-circle-perimeter-interaction",
               R"("sgid": 600, "target-id": "target", "radius-range": [])")});
    Draw({{VREvent_MouseMove, {{4, 0, 1}}}});
    EXPECT_FLOAT_EQ(m_edit.flCircleRadius, 1);
}

} // namespace
