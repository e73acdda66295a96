#include "../systemlayerdrawing.h"

using namespace vr;
using namespace support;

namespace {

TEST_F(SystemLayerDrawing, AnEyesPictureIsKeptWhileItsDrawsStayTheSameAndDrawnAgainOnAnyChange) {
    Rig().systemLayer.skybox.textures[0] = ShareQuadrants();
    const HmdVector3_t vGreen{{1, 1, -2}};
    for (const EVREye eEye : k_bothEyes) {
        EXPECT_COLOR(At(vGreen, eEye), k_green);
        Stain(eEye);
        EXPECT_COLOR(At(vGreen, eEye), k_stain);
    }

    std::vector<CSimpleDraw::Batch_t>& lines = Rig().systemLayer.roomLines;
    const struct {
        const char* pchChange;
        std::function<void()> change;
        Rgba_t expected;
    } changes[] = {
        {"the head moves",
         [&] {
             Rig().frame.xfHead = Matrix34_FromTranslation({{0, 0.1f, 0}});
         },
         k_green},
        {"a line is added behind the head",
         [&] {
             lines.push_back(
                 {{1, 1, 1, 1}, {MeshVertex_t{{{0, 0, 1}}}, MeshVertex_t{{{0, 1, 1}}}}});
         },
         k_green},
        // The lines share one buffer, which only its content tells apart.
        {"the line moves", [&] { lines.back().vertices[1].vPosition.v[0] = 1; }, k_green},
        {"the sky goes dark", [&] { Rig().systemLayer.skybox.flColorMult = 0; }, k_black},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.pchChange);
        row.change();
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            EXPECT_COLOR(At(vGreen, eEye), row.expected);
        }
    }

    // Its owner paints an overlay without a word to the compositor.
    const SharedTextureHandle_t ulPanel = Share(k_red);
    AddPanel(ulPanel);
    const HmdVector3_t vPanel{{0, 0, -2}};
    EXPECT_COLOR(At(vPanel), k_red);
    Repaint(ulPanel, k_blue);
    EXPECT_COLOR(At(vPanel), k_blue);
}

} // namespace
