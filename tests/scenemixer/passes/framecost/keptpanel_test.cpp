#include "../systemlayerdrawing.h"

#include "vrcommon/math/scalar.h"

#include <functional>

using namespace vr;
using namespace support;

namespace {

/// The home scene without an application, on back buffers that go round as an output's do. They
/// are stained once a frame has run, as no draw would: the next frame shows the stain only where
/// it showed that picture again rather than drawing.
class KeptPanel : public SystemLayerDrawing {
protected:
    void SetUp() override {
        SystemLayerDrawing::SetUp();
        Rig().systemLayer.skybox.textures[0] = ShareQuadrants();
    }

    Picture_t ComposeNext(const std::function<void()>& afterRecording = {}) {
        Rig().TurnBackBuffers();
        Rig().Record();
        if (afterRecording)
            afterRecording();
        return Present();
    }

    Picture_t ComposeAfterStain(const std::function<void()>& afterRecording = {}) {
        // The picture may be shown again from any of them.
        for (uint32_t unBackBuffer = 0; unBackBuffer < CCompositionRig::k_unBackBuffersRound;
             ++unBackBuffer) {
            StainLastPresented();
            Rig().TurnBackBuffers();
        }
        return ComposeNext(afterRecording);
    }

    /// At once, before anything that the next frame records.
    void StainLastPresented() {
        const CImmediateScope immediate(Rig().renderer);
        Rig().renderer.ClearTexture(Rig().backBuffer, k_stain.ToColor().data());
        Rig().pDevice->GetImmediateContext().Flush();
    }

    static bool ShowsStain(const Picture_t& panel) {
        return AtCenter(panel, Eye_Left) == k_stain && AtCenter(panel, Eye_Right) == k_stain;
    }
    static bool ShowsStainInEither(const Picture_t& panel) {
        return AtCenter(panel, Eye_Left) == k_stain || AtCenter(panel, Eye_Right) == k_stain;
    }
};

TEST_F(KeptPanel, AStillPictureIsShownAgainAsItWasDrawn) {
    const Picture_t first = Compose();
    ASSERT_FALSE(ShowsStainInEither(first));
    // Lens, panel mask and all: drawing again over the copy would darken its vignette twice.
    EXPECT_TRUE(ComposeNext().pixels == first.pixels);
    // With nothing to draw, the picture is a copy: no pass, not even for the back buffer's clear.
    const uint64_t ulPasses = Rig().pDevice->GetStatistics().ulRenderPasses;
    EXPECT_TRUE(ComposeNext().pixels == first.pixels);
    EXPECT_EQ(Rig().pDevice->GetStatistics().ulRenderPasses, ulPasses);
    EXPECT_TRUE(ShowsStain(ComposeAfterStain()));
}

// Once the picture has stayed for a round of back buffers, each holds it already and is presented
// as it is, until anything else goes into it.
TEST_F(KeptPanel, ABackBufferThatHoldsTheStillPictureIsPresentedAsItIs) {
    const Picture_t first = Compose();
    const auto showsFirstFromEach = [&] {
        for (uint32_t unFrame = 0; unFrame < CCompositionRig::k_unBackBuffersRound; ++unFrame)
            EXPECT_TRUE(ComposeNext().pixels == first.pixels) << "frame " << unFrame;
    };
    const HmdMatrix34_t xfStill = Rig().frame.xfHead;
    const struct {
        const char* pchChange;
        std::function<void()> change;
    } changes[] = {
        {"debug text is drawn over a picture",
         [&] {
             Rig().TurnBackBuffers();
             Rig().Record();
             Composition().DrawDebugText("frame 1");
             Present();
         }},
        // As the presenter does when no frame was drawn since the last present.
        {"the back buffer's clear alone is presented",
         [&] {
             Rig().TurnBackBuffers();
             {
                 const CImmediateScope immediate(Rig().renderer);
                 Rig().renderer.ClearTexture(Rig().backBuffer, nullptr);
             }
             Present();
         }},
        {"the head moves and comes back",
         [&] {
             Rig().frame.xfHead = Matrix34_FromTranslation({{0, 0.1f, 0}});
             ComposeNext();
             Rig().frame.xfHead = xfStill;
         }},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.pchChange);
        showsFirstFromEach();
        row.change();
        showsFirstFromEach();
    }
    // The next frame's back buffer holds the picture: the one presented last is not copied.
    StainLastPresented();
    EXPECT_FALSE(ShowsStainInEither(ComposeNext()));
}

// A frame whose own pose is the kept picture's is that picture, though the late latch finds the
// head turned: the turn is drawn from the next frame on, which is predicted with it.
TEST_F(KeptPanel, AHeadThatTurnsAfterAStillFrameIsRecordedIsDrawnFromTheNextFrame) {
    const HmdMatrix34_t xfTurned = Matrix34_FromYaw(k_flPi / 8);
    Compose();
    ComposeNext();
    EXPECT_TRUE(ShowsStain(ComposeAfterStain(
        [&] { Composition().LateLatchHmdPose(Rig().frame, xfTurned, xfTurned); })));
    Rig().frame.xfHead = xfTurned;
    EXPECT_FALSE(ShowsStainInEither(ComposeAfterStain()));
    ComposeNext();
    EXPECT_TRUE(ShowsStain(ComposeAfterStain()));
}

TEST_F(KeptPanel, AChangeToAnythingThatItShowsDrawsItAnew) {
    const struct {
        const char* pchChange;
        std::function<void()> change;
        std::function<void()> afterRecording;
    } changes[] = {
        {"the head moves",
         [&] {
             Rig().frame.xfHead = Matrix34_FromTranslation({{0, 0.1f, 0}});
         },
         {}},
        {"the sky darkens", [&] { Rig().systemLayer.skybox.flColorMult = 0.5f; }, {}},
        {"the view fades",
         [&] {
             Rig().frame.viewFade = {0, 0, 0, 0.5f};
         },
         {}},
        {"the brightness changes",
         [&] {
             for (const EVREye eEye : k_bothEyes)
                 Rig().eyes[eEye].flBrightness = 0.5f;
         },
         {}},
        {"the lens changes",
         [&] { ASSERT_TRUE(Composition().CreateDistortionSurfaces(false)); },
         {}},
        {"debug text was drawn over the last picture",
         [&] {
             Rig().Record();
             Composition().DrawDebugText("frame 1");
             Present();
         },
         {}},
    };
    Compose();
    ASSERT_TRUE(ShowsStain(ComposeAfterStain()));
    for (const auto& row : changes) {
        SCOPED_TRACE(row.pchChange);
        if (row.change)
            row.change();
        EXPECT_FALSE(ShowsStainInEither(ComposeAfterStain(row.afterRecording)));
        // Once nothing changes, that picture is kept.
        ComposeNext();
        EXPECT_TRUE(ShowsStain(ComposeAfterStain()));
    }

    // An application's frame is never the picture before, nor one after it. The home scene goes.
    Rig().systemLayer.skybox = {};
    Rig().frame.viewFade = {};
    for (const EVREye eEye : k_bothEyes)
        Rig().eyes[eEye].flBrightness = 1;
    SubmitColors(k_red, k_green);
    for (int nFrame = 0; nFrame < 3; ++nFrame) {
        const Picture_t panel = ComposeAfterStain();
        EXPECT_COLOR(AtCenter(panel, Eye_Left), k_red);
        EXPECT_COLOR(AtCenter(panel, Eye_Right), k_green);
    }
}

} // namespace
