#include "system/compositorclient/scriptedframes.h"

using namespace vr;

namespace {

// A compositor that was started after this process's had gone takes the focus back from a
// process that is none of its clients: the process does not take it again with each frame.
TEST_F(ScriptedFrames, AFocusThatALaterCompositorTookBackIsNotTakenAgain) {
    ASSERT_EQ(BeginFrame(), SceneMixerError_None);
    {
        const auto pState = State();
        pState->unCompositorProcessId = os::GetCurrentProcessId() + 1;
        pState->unSceneFocusProcessId = 0;
        pState->unStateFlags = CompositorState_FrameSlotsInUse;
    }
    EXPECT_EQ(BeginFrame(), SceneMixerError_DoNotHaveFocus);
    EXPECT_EQ(Submit(Eye_Left), SceneMixerError_DoNotHaveFocus);
    EXPECT_EQ(State()->unSceneFocusProcessId, 0u);
}

} // namespace
