#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"

#include <gmock/gmock.h>

using namespace support;
using namespace vr;

namespace {

using SceneRefusals = StoppedSystem;

// Each application in a process of its own, with the server and the compositor in theirs. Bounds
// of no width or no height hold no picture.
TEST_F(SceneRefusals, BoundsWithoutAreaAndAFocusElsewhereAreRefusedAndSpoilNothing) {
    CSceneApp scene;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));

    scene.Send("pause");
    for (const char* pchBounds : {"bounds 0.5 0 0.5 1", "bounds 0 1 1 1"}) {
        scene.Send(pchBounds);
        scene.Send("step");
        EXPECT_EQ(scene.GetStatus().eSubmitResult, SceneMixerError_InvalidBounds) << pchBounds;
    }

    // Only the scene application holds the scene's focus, which the skybox needs.
    CSceneApp overlay({"type " + std::to_string(VRApplication_Overlay), "pause"});
    EXPECT_EQ(overlay.Send("skybox"), std::to_string(SceneMixerError_DoNotHaveFocus));
    EXPECT_EQ(overlay.Send("stage " + RuntimePath("resources/rendermodels/arrow/arrow.obj")),
              std::to_string(SceneMixerError_DoNotHaveFocus));

    scene.Send("bounds 0 0 1 1");
    scene.Send("resume");
    EXPECT_TRUE(scene.WaitForFrames(2));
    EXPECT_EQ(scene.GetStatus().eSubmitResult, SceneMixerError_None);
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

} // namespace
