#include "../systemlayerdrawing.h"
#include "support/waitfor.h"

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

TEST_F(SystemLayerDrawing, AnOverlayIsDrawnAgainWhenItsOwnerInstallsAPictureOrItChanges) {
    const SharedTextureHandle_t ulPanel = Share(k_red);
    OverlayRenderEntry& entry = AddPanel(ulPanel);
    entry.bTextureWrittenInPlace = false;
    const HmdVector3_t vAhead{{0, 0, -2}}, vAside{{0.8f, 0.2f, -2}};
    for (const EVREye eEye : k_bothEyes)
        EXPECT_COLOR(At(vAhead, eEye), k_red);
    // Painted, but not yet installed: the picture that the eye's texture holds stays.
    Repaint(ulPanel, k_blue);
    for (const EVREye eEye : k_bothEyes) {
        Stain(eEye);
        EXPECT_COLOR(At(vAhead, eEye), k_stain);
    }

    const struct {
        const char* pchChange;
        std::function<void()> change;
        HmdVector3_t vPoint;
        Rgba_t expected;
    } changes[] = {
        {"its owner installs the picture", [&] { ++entry.unTextureInstalls; }, vAhead, k_blue},
        {"it moves", [&] { entry.panel.pose = Matrix34_FromTranslation(vAside); }, vAside, k_blue},
        {"it fades out", [&] { entry.color.a = 0; }, vAside, k_nothing},
        {"it fades in", [&] { entry.color.a = 1; }, vAside, k_blue},
        {"it grows to where it was", [&] { entry.panel.flWidth = 2.5f; }, vAhead, k_blue},
        {"its texture is one that its owner paints unannounced",
         [&] {
             entry.bTextureWrittenInPlace = true;
             Repaint(ulPanel, k_green);
         },
         vAhead, k_green},
        {"that texture is painted again", [&] { Repaint(ulPanel, k_white); }, vAhead, k_white},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.pchChange);
        row.change();
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            EXPECT_COLOR(At(row.vPoint, eEye), row.expected);
        }
    }
}

TEST_F(SystemLayerDrawing, ALitFloorIsKeptUntilItOrALampChanges) {
    SystemLayerFrameParams& layer = Rig().systemLayer;
    TileFloorDraw_t& floor = layer.items.tileFloors.emplace_back();
    floor.transform = Matrix34_FromTranslation({{0, -1, 0}});
    floor.color = HmdColor_t{1, 1, 1, 1};
    floor.params.flTileSize = 0.5f;
    floor.params.flTileGap = 0.1f;
    // Ahead, behind the point looked at, shining towards the head.
    LTCQuadDraw_t& lamp = layer.items.ltcQuads.emplace_back();
    lamp.transform = Matrix34_FromTranslation({{0, -0.5f, -4}});
    lamp.params.quad = {.flWidth = 1, .flHeight = 1};
    lamp.params.vColor = {{1, 1, 1}};
    // As the frame loop does, the lamps are taken once a frame before the eyes are drawn.
    const auto lit = [&](EVREye eEye) {
        Composition().PreRender(Rig().frame, layer);
        return At({{0.25f, -1, -1.75f}}, eEye); // A tile's centre.
    };
    const Rgba_t before = lit(Eye_Left);
    ASSERT_GT(before.g, 0);
    EXPECT_COLOR(lit(Eye_Right), before);
    for (const EVREye eEye : k_bothEyes) {
        Stain(eEye);
        EXPECT_COLOR(lit(eEye), k_stain);
    }

    const struct {
        const char* pchChange;
        std::function<void()> change;
    } changes[] = {
        {"the lamp dims", [&] { lamp.params.flIntensity = 0.25f; }},
        {"the lamp moves aside", [&] { lamp.transform.m[0][3] = 3; }},
        {"the floor changes colour",
         [&] {
             floor.color = HmdColor_t{0.5f, 0.5f, 0.5f, 1};
         }},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.pchChange);
        row.change();
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            const Rgba_t pixel = lit(eEye);
            EXPECT_NE(pixel, k_stain);
            EXPECT_LT(pixel.g, before.g);
        }
    }
}

TEST_F(SystemLayerDrawing, AModelInAnOverlaysTextureIsDrawnAgainWhenTheOwnerInstallsAPicture) {
    const SharedTextureHandle_t ulTexture = Share(k_red);
    const HmdVector3_t vAt{{0, 0, -0.5f}};
    QueueRenderModelDraw(&Rig().systemLayer.items.renderModels, "generic_hmd", true,
                         Matrix34_FromTranslation(vAt));
    RenderModelDrawParams_t& params = Rig().systemLayer.items.renderModels.back().params;
    params.ulSharedTexture = ulTexture;
    params.bSharedTextureWrittenInPlace = false;
    // Lit, so only mostly of the texture's colour.
    const auto isOf = [](Rgba_t pixel, Rgba_t color) {
        const auto part = [](uint8_t ucPixel, uint8_t ucColor) {
            return ucColor ? ucPixel > 40 : ucPixel < 10;
        };
        return part(pixel.r, color.r) && part(pixel.g, color.g) && part(pixel.b, color.b);
    };
    ASSERT_TRUE(WaitFor([&] { return isOf(At(vAt), k_red); }));
    for (const EVREye eEye : k_bothEyes) {
        const Rgba_t pixel = At(vAt, eEye);
        EXPECT_TRUE(isOf(pixel, k_red)) << pixel;
    }

    Repaint(ulTexture, k_blue);
    for (const EVREye eEye : k_bothEyes) {
        Stain(eEye);
        EXPECT_COLOR(At(vAt, eEye), k_stain);
    }
    ++params.unSharedTextureInstalls;
    for (const EVREye eEye : k_bothEyes) {
        Stain(eEye);
        const Rgba_t pixel = At(vAt, eEye);
        EXPECT_TRUE(isOf(pixel, k_blue)) << pixel;
    }
}

} // namespace

namespace {

/// A red overlay two metres ahead, whose owner installs each new picture, over a sky of quadrants,
/// green where the sky is looked at.
class OverlayOverSky : public SystemLayerDrawing {
protected:
    void SetUp() override {
        SystemLayerDrawing::SetUp();
        ulSky = ShareQuadrants();
        Rig().systemLayer.skybox.textures[0] = ulSky;
        ulPanel = Share(k_red);
        pEntry = &AddPanel(ulPanel);
        pEntry->bTextureWrittenInPlace = false;
    }

    void Install(Rgba_t color) {
        Repaint(ulPanel, color);
        ++pEntry->unTextureInstalls;
    }

    SharedTextureHandle_t ulSky = 0;
    SharedTextureHandle_t ulPanel = 0;
    OverlayRenderEntry* pEntry = nullptr;
    const HmdVector3_t vPanel{{0, 0, -2}}, vSky{{1, 1, -2}};
};

TEST_F(OverlayOverSky, AnOverlaysNewPictureIsDrawnOverTheSceneKeptBehindIt) {
    const auto picture = [&](EVREye eEye) {
        const CImmediateScope immediate(Rig().renderer);
        return Read(Composition().GetResolveTexture(eEye)).pixels;
    };
    QueueRenderModelDraw(&Rig().systemLayer.items.renderModels, "generic_hmd", true,
                         Matrix34_FromTranslation({{0.2f, 0, -1}}));
    ASSERT_TRUE(WaitFor([&] { return At({{0.2f, 0, -1}}) != k_red; }));
    for (const EVREye eEye : k_bothEyes) {
        EXPECT_COLOR(At(vPanel, eEye), k_red);
        EXPECT_COLOR(At(vSky, eEye), k_green);
    }
    // The first new picture in front draws the scene too.
    Install(k_blue);
    for (const EVREye eEye : k_bothEyes)
        EXPECT_COLOR(At(vPanel, eEye), k_blue);

    // The sky is painted over unannounced, as no sky is: only a scene drawn anew would show it.
    Repaint(ulSky, k_white);
    for (const Rgba_t color : {k_red, k_green}) {
        SCOPED_TRACE(color);
        Install(color);
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            EXPECT_COLOR(At(vPanel, eEye), color);
            EXPECT_COLOR(At(vSky, eEye), k_green);
        }
    }

    // Drawn whole from the same draws, each eye's picture is the one drawn over the kept scene,
    // a model in front of the overlay hiding it there as before.
    PerEye_t<decltype(picture(Eye_Left))> over;
    for (const EVREye eEye : k_bothEyes) {
        At(vPanel, eEye);
        over[eEye] = picture(eEye);
    }
    const SharedTextureHandle_t ulSameSky = ShareQuadrants();
    Rig().systemLayer.skybox.textures[0] = ulSameSky;
    for (const EVREye eEye : k_bothEyes) {
        At(vPanel, eEye);
        EXPECT_TRUE(picture(eEye) == over[eEye]);
    }

    // A change behind it draws the scene anew.
    Rig().frame.xfHead = Matrix34_FromTranslation({{0, 0.1f, 0}});
    Repaint(ulSameSky, k_white);
    for (const EVREye eEye : k_bothEyes)
        EXPECT_COLOR(At(vSky, eEye), k_white);
}

TEST_F(OverlayOverSky, TheSceneKeptBehindAnOverlayGoesAfterASecondOfFramesWithoutAChange) {
    const auto expectPicture = [&](Rgba_t panel, Rgba_t sky) {
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            EXPECT_COLOR(At(vPanel, eEye), panel);
            EXPECT_COLOR(At(vSky, eEye), sky);
        }
    };
    expectPicture(k_red, k_green);
    Install(k_blue);
    expectPicture(k_blue, k_green);

    // The sky is painted over unannounced, as no sky is: only a scene drawn anew shows it.
    constexpr int k_nFramesInASecond = 90;
    for (int nFrame = 0; nFrame < k_nFramesInASecond; ++nFrame)
        Composition().EndFrame();
    Repaint(ulSky, k_white);
    Install(k_red);
    expectPicture(k_red, k_white);
    // And that scene is kept again.
    Repaint(ulSky, k_blue);
    Install(k_green);
    expectPicture(k_green, k_white);
}

// The targets that the layer is drawn into before its resolve go with a second of frames that draw
// nothing into them, as an application's do, and come again for the next change.
TEST_F(OverlayOverSky, ASecondWithoutDrawingKeepsThePictureAndTheNextChangeIsDrawnAsBefore) {
    for (const bool bMultisample : {true, false}) {
        SCOPED_TRACE(bMultisample ? "multisampled" : "one sample");
        Rig().systemLayer.bMultisample = bMultisample;
        Install(bMultisample ? k_red : k_blue);
        for (const EVREye eEye : k_bothEyes)
            EXPECT_COLOR(At(vPanel, eEye), bMultisample ? k_red : k_blue);

        constexpr int k_nFramesInASecond = 90;
        for (int nFrame = 0; nFrame < k_nFramesInASecond; ++nFrame)
            Composition().EndFrame();
        for (const EVREye eEye : k_bothEyes) {
            Stain(eEye);
            EXPECT_COLOR(At(vPanel, eEye), k_stain);
        }
        Install(k_green);
        Repaint(ulSky, k_white);
        Rig().frame.xfHead = Matrix34_FromTranslation({{0, bMultisample ? 0.1f : 0.0f, 0}});
        for (const EVREye eEye : k_bothEyes) {
            EXPECT_COLOR(At(vPanel, eEye), k_green);
            EXPECT_COLOR(At(vSky, eEye), k_white);
        }
        Repaint(ulSky, k_green);
    }
}

} // namespace
