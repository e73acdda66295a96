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

// An overlay whose picture was handed over once shows in the compositor that takes the place of a
// killed one, without being handed over again.
TEST_F(StoppedCompositor, AnOverlayShowsInTheCompositorThatReplacesAKilledOne) {
    StartSystem();
    CSceneApp app({"colors 0 0 255 0 0 255"});
    ASSERT_EQ(app.Send("overlay replacement.panel 0"), "0");
    app.Send("colors 255 0 0 0 255 0");
    // The panel ahead of the head covers the middle of both eyes.
    ASSERT_TRUE(WaitForEyes(k_blue, k_blue));
    ASSERT_TRUE(InitSharedResourceNamespaceClient() && m_state.Init());
    const uint32_t unKilled = m_state.Lock()->unCompositorProcessId;
    ASSERT_TRUE(os::CProcess::Open(unKilled)->Signal(os::ESignal::Kill));

    ASSERT_TRUE(WaitFor([&] {
        const uint32_t unNow = m_state.Lock()->unCompositorProcessId;
        return unNow != 0 && unNow != unKilled;
    }));
    // Only the new compositor shows the scene in these colours.
    app.Send("colors 0 255 0 255 0 0");
    ASSERT_TRUE(
        WaitFor([&] { return m_state.Lock()->unSceneFocusProcessId == app.Process().Id(); }));
    EXPECT_TRUE(WaitForEyes(k_blue, k_blue));
}

} // namespace
