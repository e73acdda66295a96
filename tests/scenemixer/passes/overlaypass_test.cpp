/*
 * Draws panels, the skybox and models through the rig and checks the colours of the pixels that
 * come out. The tests alter the layer's entries in place, and the next At or Compose shows the
 * effect. The last test draws nothing and checks only the order that the list of overlays is
 * sorted into.
 */
#include "support/waitfor.h"
#include "systemlayerdrawing.h"

using namespace vr;
using namespace support;

namespace {

// The expected places come from CurvedPanel_WorldFrameAt, so the drawn shape and that function
// must agree for flat, curved and pitched panels. Points just inside the edges show the quadrants'
// colours, and points 0.02 or 0.03 outside show nothing.
TEST_F(SystemLayerDrawing, PanelsLieWhereThePointerFindsThem) {
    CurvedPanel& panel = AddPanel(ShareQuadrants()).panel;
    panel.flWidth = 2;
    for (const auto& [flCurvature, flPitch] : {std::pair{0.f, 0.f}, {0.25f, 0}, {0.2f, 0.6f}}) {
        panel.flCurvature = flCurvature;
        panel.flPitch = flPitch;
        for (const EVREye eEye : k_bothEyes) {
            SCOPED_TRACE(testing::Message() << flCurvature << " " << flPitch << " " << eEye);
            const auto at = [&](float u, float v) {
                return At(Matrix34_GetTranslation(CurvedPanel_WorldFrameAt(panel, {{u, v}})), eEye);
            };
            EXPECT_COLOR(at(0.02f, 0.03f), k_red);
            EXPECT_COLOR(at(0.98f, 0.03f), k_green);
            EXPECT_COLOR(at(0.02f, 0.97f), k_blue);
            EXPECT_COLOR(at(0.98f, 0.97f), k_white);
            EXPECT_COLOR(at(-0.02f, 0.5f), k_nothing);
            EXPECT_COLOR(at(0.9f, 1.03f), k_nothing);
        }
    }
}

TEST_F(SystemLayerDrawing, APanelBlendsOverTheSceneInLinearLight) {
    SubmitColors(k_blue, k_blue);
    // In sRGB 188 is about half of full light, and an alpha of 128 is about half too. Blended in
    // linear light, red falls to a quarter, which is 138, and the blue behind keeps half, which is
    // 187. Premultiplied red is not scaled again and stays 188.
    OverlayRenderEntry& entry = AddPanel(Share({188, 0, 0, 128}));
    // With a clear back, the panel turned by 3.14 radians leaves the scene's blue as it was.
    entry.backsideColor.a = 0;
    const struct {
        uint32_t unFlags;
        float flAlpha;
        float flYaw;
        Rgba_t expected;
    } cases[] = {
        {0, 1, 0, {138, 0, 187, 255}},
        {VROverlayFlags_IsPremultiplied, 1, 0, {188, 0, 187, 255}},
        {VROverlayFlags_IgnoreTextureAlpha, 1, 0, {188, 0, 0, 255}},
        {VROverlayFlags_IgnoreTextureAlpha, 0.5f, 0, {138, 0, 187, 255}},
        {0, 1, 3.14f, k_blue},
    };
    for (const auto& row : cases) {
        entry.unFlags = row.unFlags;
        entry.color.a = row.flAlpha;
        // The panel turns about its own centre and is then moved; the other order would swing it
        // round the origin.
        entry.panel.pose = Matrix34_FromTranslation({{0, 0, -2}}) * Matrix34_FromYaw(row.flYaw);
        EXPECT_COLOR(AtCenter(Compose()), row.expected);
    }
}

TEST_F(SystemLayerDrawing, EachEyeGetsItsPartOfAStereoImage) {
    OverlayRenderEntry& entry = AddPanel(ShareQuadrants());
    const struct {
        EOverlayStereoscopy eStereoscopy;
        PerEye_t<Rgba_t> topLeft;
    } cases[] = {
        {OverlayStereoscopy_SideBySideParallel, {k_red, k_green}},
        {OverlayStereoscopy_SideBySideCrossed, {k_green, k_red}},
        {OverlayStereoscopy_StereoPanorama, {k_red, k_blue}},
    };
    // The point is in the panel's upper left. Side by side, the halves have red and green there;
    // the panorama's halves lie one above the other, so the right eye sees blue.
    for (const auto& row : cases) {
        entry.eStereoscopy = row.eStereoscopy;
        for (const EVREye eEye : k_bothEyes)
            EXPECT_COLOR(At({{-0.4f, 0.4f, -2}}, eEye), row.topLeft[eEye]);
    }
}

TEST_F(SystemLayerDrawing, TheSkyboxShowsOnlyWhereTheSceneHasFaded) {
    SubmitColors(k_blue, k_blue);
    Rig().frame.bHasTexture = true;
    auto& faces = Rig().systemLayer.skybox.textures;
    faces[0] = ShareQuadrants();
    EXPECT_COLOR(AtCenter(Compose()), k_blue);

    Rig().frame.flSceneVisibility = 0;
    for (const bool bCube : {false, true}) {
        // The first round sets only face 0, the second all of them. The others are black, so a
        // look ahead that took the wrong face would fail.
        std::fill(faces.begin() + 1, faces.end(), bCube ? Share(k_black) : 0);
        EXPECT_COLOR(At({{1, 1, -2}}), k_green);
        EXPECT_COLOR(At({{-1, -1, -2}}), k_blue);
    }
}

TEST_F(SystemLayerDrawing, AModelAppearsOnceLoadedAndHidesPanelsBehindIt) {
    AddPanel(Share(k_green));
    const HmdVector3_t vAt{{0, 0, -0.5f}};
    // A model that cannot be found comes first, and must not keep the next one from being drawn.
    QueueRenderModelDraw(&Rig().systemLayer.items.renderModels, "no_such_model", true,
                         k_identityMatrix34);
    QueueRenderModelDraw(&Rig().systemLayer.items.renderModels, "generic_hmd", true,
                         Matrix34_FromTranslation(vAt));
    // Loading takes a while, so the point is drawn again and again until the model covers the
    // green panel.
    ASSERT_TRUE(WaitFor([&] { return !At(vAt).IsNear(k_green, 2); }));

    RenderModelDrawParams_t& params = Rig().systemLayer.items.renderModels.back().params;
    params.bSolid = params.bCullBackFaces = true;
    params.tint = {1, 0, 0, 1};
    EXPECT_COLOR(At(vAt), k_red);
}

// Number 4 has the earlier pass and comes first, and number 1 the higher sort order and comes
// last. Between them the farther 3 precedes 2, bringing its children: 6, then 5 with its child
// order of 2. Number 7 names a parent, 99, that is not in the list, and is dropped.
TEST(OverlayRenderList, IsDrawnByPassOrderAndDistanceWithChildrenAfterTheirParent) {
    std::vector<OverlayRenderEntry> entries(7);
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i].unSequence = i + 1;
    entries[0].unSortOrder = 1;
    entries[2].flDistance = 5;
    entries[3].nSecondaryPass = 0;
    entries[4].unParentSequence = entries[5].unParentSequence = 3;
    entries[4].nChildOrder = 2;
    entries[6].unParentSequence = 99;

    SortOverlayRenderList(entries);
    std::vector<uint32_t> order;
    for (const OverlayRenderEntry& entry : entries)
        order.push_back(entry.unSequence);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 3, 6, 5, 2, 1}));
}

} // namespace
