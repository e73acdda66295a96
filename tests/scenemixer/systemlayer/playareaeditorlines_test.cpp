/*
 * Checks the line batches that AppendPlayAreaEditorLines builds while a play area is edited: floor
 * dots, the boundary as a circle or a drawn outline, and the floor handle. The tests change the
 * fixture's edit state and parameters, then call Draw, which starts from an empty list, so the
 * batch count belongs to that call alone. The vertices are then compared with points given in the
 * play area's own coordinates.
 */
#include "scenemixer/systemlayer/playareaeditorlines.h"

#include "vrcommon/math/matrix34.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

/// The play area lies 1 m to the right of standing space, and its floor is 0.2 m up.
class PlayAreaEditorLines : public testing::Test {
protected:
    PlayAreaEditorLines() {
        m_edit.flFloorHeight = 0.2f;
        m_editor.pEditState = &m_edit;
    }

    std::vector<CSimpleDraw::Batch_t> Draw() {
        std::vector<CSimpleDraw::Batch_t> batches;
        AppendPlayAreaEditorLines(m_editor, Matrix34_FromTranslation({{1, 0, 0}}), 0, batches);
        return batches;
    }

    /// Whether every vertex lies on the floor, within the radius of the point.
    static testing::AssertionResult AllOnTheFloorNear(const CSimpleDraw::Batch_t& batch,
                                                      const HmdVector2_t& vCenter, float flRadius) {
        // The loop below would pass an empty batch without checking anything.
        if (batch.vertices.empty())
            return testing::AssertionFailure() << "no lines";
        for (const MeshVertex_t& vertex : batch.vertices) {
            const HmdVector3_t& v = vertex.vPosition;
            // Takes the play area's 1 m shift off x again, so a vertex at x = 3, z = 2 lies on the
            // point (2, 2).
            const float flDistance = Vector_Length(HmdVector2_t{{v.v[0] - 1, v.v[2]}} - vCenter);
            if (std::abs(v.v[1] - 0.2f) > 1e-5f || flDistance > flRadius + 1e-4f)
                return testing::AssertionFailure()
                       << "a vertex at " << v.v[0] << ", " << v.v[1] << ", " << v.v[2];
        }
        return testing::AssertionSuccess();
    }

    PlayAreaEditState m_edit;
    PlayAreaEditorParams m_editor;
};

TEST_F(PlayAreaEditorLines, TheEditorIsDrawnOnTheFloorBeingSetUp) {
    EXPECT_TRUE(Draw().empty()) << "without nodes there is nothing to draw";

    m_editor.dots = {.params = {.flTileSize = 0.5f, .flMaxRadius = 1, .vColorHsv = {{0, 0, 1}}},
                     .bEnabled = true,
                     .vCenter = {{2, 2}}};
    std::vector<CSimpleDraw::Batch_t> batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(AllOnTheFloorNear(batches[0], {{2, 2}}, 1.01f));
    EXPECT_EQ(batches[0].color.r, 1);
    // 13 dots lie within 1 m on a grid of 0.5 m, each a cross of two lines.
    EXPECT_EQ(batches[0].vertices.size(), 13u * 2 * 2);

    m_editor.dots.bEnabled = false;
    m_edit.SetCenter({{-1, 0}}, true);
    m_edit.flCircleRadius = 2;
    m_editor.outline.params.vCircleGenericGeo = {{0.01f, 0}};
    batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(AllOnTheFloorNear(batches[0], {{-1, 0}}, 2));
    EXPECT_FALSE(AllOnTheFloorNear(batches[0], {{-1, 0}}, 1.9f)) << "a circle, not a disc";

    // A drawn outline takes the circle's place.
    m_edit.StartStroke({{0, 0}});
    for (const HmdVector2_t& vPoint : {HmdVector2_t{{0, 1}}, {{1, 1}}, {{1, 0}}})
        m_edit.AddPoint(vPoint);
    m_editor.outline.params.vGenericGeo = {{0.01f, 0}};
    batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    // The corners of the unit square lie 0.707 m from its middle. The circle of 2 m around (-1, 0)
    // would fail here.
    EXPECT_TRUE(AllOnTheFloorNear(batches[0], {{0.5f, 0.5f}}, 0.71f));
}

TEST_F(PlayAreaEditorLines, TheFloorHandleShowsWhileTheFloorIsSetUp) {
    m_editor.floorAdjust = {.bActive = true, .vHoverPoint = {{3, 0}}, .flRingsRadius = 0.3f};
    // An active handle is not enough: in the default floor state it stays hidden.
    EXPECT_TRUE(Draw().empty());
    m_edit.eFloorState = EFloorState::Estimated;
    const std::vector<CSimpleDraw::Batch_t> batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(AllOnTheFloorNear(batches[0], {{3, 0}}, 0.3f));
    EXPECT_EQ(batches[0].color.a, 1);
}

} // namespace
