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

} // namespace
