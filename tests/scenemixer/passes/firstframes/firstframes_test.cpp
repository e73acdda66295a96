#include "../passesfixture.h"

#include <functional>

using namespace vr;
using namespace support;

namespace {

/// A headset shows these kinds of frame one after another; the GPU makes the pipelines of all of
/// them when the passes start, so that none of those frames waits for one.
TEST_F(Passes, TheFirstFrameOfEachKindOnThePanelMakesNoPipeline) {
    Rig().StartPasses();
    const auto countPipelines = [&] { return Rig().pDevice->GetStatistics().ulPipelines; };
    const uint64_t ulAtStart = countPipelines();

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
        EXPECT_EQ(countPipelines(), ulAtStart) << frame.pchName;
    }
}

} // namespace
