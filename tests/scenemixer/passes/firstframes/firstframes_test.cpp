#include "../passesfixture.h"

#include <functional>

using namespace vr;
using namespace support;

namespace {

/// A headset shows these kinds of frame one after another; the GPU makes the pipelines of all of
/// them before the first frame of each kind, so that none of those frames waits for one.
class FirstFrames : public Passes {
protected:
    uint64_t CountPipelines() { return Rig().pDevice->GetStatistics().ulPipelines; }

    void ExpectNoPipelineInFirstFrames() {
        const uint64_t ulBefore = CountPipelines();
        const struct {
            const char* pchName;
            std::function<void()> prepare;
        } frames[] = {
            {"without a scene", [] {}},
            {"with the application's scene", [&] { SubmitColors(k_white, k_white); }},
            {"as the scene fades in", [&] { Rig().frame.flSceneVisibility = 0.5f; }},
            {"behind a fade of the view",
             [&] {
                 Rig().frame.viewFade = {0, 0, 0, 1};
             }},
            {"with the scene chosen on the GPU",
             [&] {
                 Rig().frame.viewFade = {};
                 Rig().frame.flSceneVisibility = 1;
                 Rig().FinishOnGpu(0);
             }},
        };
        for (const auto& frame : frames) {
            frame.prepare();
            Compose();
            EXPECT_EQ(CountPipelines(), ulBefore) << frame.pchName;
        }
    }
};

TEST_F(FirstFrames, TheFirstFrameOfEachKindOnThePanelMakesNoPipeline) {
    Rig().StartPasses();
    ExpectNoPipelineInFirstFrames();
}

/// The panel's frames read a mura image through pipelines of their own, which are made when the
/// image is loaded, even once frames have been shown without one.
TEST_F(FirstFrames, AMuraImageLoadedLaterMakesThePipelinesThatReadIt) {
    Rig().StartPasses();
    Compose();
    const HeadsetProperties headset;
    headset.Set(Prop_DisplayMCType_Int32, 1);
    headset.Set(Prop_DisplayMCImageData_Binary,
                std::vector<uint8_t>(2 * k_unEyeWidth * k_unEyeHeight, 128));
    headset.Set(Prop_DisplayMCImageNumChannels_Int32, 1);
    headset.Set(Prop_DisplayMCImageWidth_Int32, int32_t{2 * k_unEyeWidth});
    headset.Set(Prop_DisplayMCImageHeight_Int32, int32_t{k_unEyeHeight});
    ASSERT_TRUE(Composition().LoadMCImage({}));
    ExpectNoPipelineInFirstFrames();
}

} // namespace
