// A compositor that is killed is replaced by the client library that needs one, as the first was
// started, and the application's frames show in the new one.

#include "runningcompositor.h"

#include "os/process.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

using namespace support;
using namespace vr;

namespace {

TEST_F(StoppedCompositor, TheApplicationStartsANewCompositorWhenItsOwnIsKilledAndShowsInIt) {
    StartSystem();
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    ASSERT_TRUE(InitSharedResourceNamespaceClient() && m_state.Init());
    const uint32_t unKilled = m_state.Lock()->unCompositorProcessId;
    ASSERT_NE(unKilled, 0u);
    ASSERT_TRUE(os::CProcess::Open(unKilled)->Signal(os::ESignal::Kill));

    ASSERT_TRUE(WaitFor([&] {
        const uint32_t unNow = m_state.Lock()->unCompositorProcessId;
        return unNow != 0 && unNow != unKilled;
    })) << "no compositor took the killed one's place";
    app.Send("colors 0 0 255 255 255 255");
    EXPECT_TRUE(WaitForEyes(k_blue, k_white));
    EXPECT_TRUE(WaitForLog("appcore_sceneapp.txt", "Joined scenemixer (pid "));
}

} // namespace
