#include "support/folderwatch.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"

#include <gmock/gmock.h>

using namespace support;
using testing::IsEmpty;

namespace {

class SteadySystem : public RunningSystem {};

// The server, the compositor and the application share their objects by name in the run folder:
// once frames flow, nothing is to be made there, nor made and removed again.
TEST_F(SteadySystem, FrameAfterFrameNoProcessMakesASharedObject) {
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    ASSERT_TRUE(app.WaitForFrames(30));

    CFolderWatch watch(RunPath());
    ASSERT_TRUE(app.WaitForFrames(90));
    EXPECT_THAT(watch.TakeNewNames(), IsEmpty());
}

} // namespace
