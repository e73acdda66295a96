#include "pagefixture.h"

namespace {

TEST_F(PageInput, AnOpenedListIsNotShownAndInputGoesOn) {
    // Its list would be a window of its own, which an off-screen view cannot show.
    Send({Mouse(vr::VREvent_MouseButtonDown, 300.0f, 585.0f),
          Mouse(vr::VREvent_MouseButtonUp, 300.0f, 585.0f)});
    ASSERT_TRUE(Expect("mousedown 300,14 0 1;mouseup 300,14 0 1"));
    Send({Mouse(vr::VREvent_MouseButtonDown, 20.0f, 300.0f),
          Mouse(vr::VREvent_MouseButtonUp, 20.0f, 300.0f)});
    EXPECT_TRUE(Expect("mousedown 20,299 0 1;mouseup 20,299 0 1"));
}

TEST_F(PageInput, ALinkDraggedAcrossThePageStillGetsItsRelease) {
    Send({Mouse(vr::VREvent_MouseButtonDown, 20.0f, 385.0f),
          Mouse(vr::VREvent_MouseMove, 60.0f, 385.0f), Mouse(vr::VREvent_MouseMove, 200.0f, 300.0f),
          Mouse(vr::VREvent_MouseButtonUp, 200.0f, 300.0f)});
    // Moves may be merged on their way, but the release must come.
    EXPECT_TRUE(m_page.RunUntil([&] {
        return m_page.GetTitle().ends_with(";mouseup 200,299 0 1");
    })) << m_page.GetTitle();
    EXPECT_NE(m_page.GetTitle().find(";mousedown 20,214 0 1;"), std::string::npos);
}

} // namespace
