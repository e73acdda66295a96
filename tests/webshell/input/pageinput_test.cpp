#include "pagefixture.h"

namespace {

TEST_F(PageInput, ALaserClickReachesTheDomWhereItWasAimed) {
    Send({Mouse(vr::VREvent_MouseButtonDown, 100.7f, 300.2f),
          Mouse(vr::VREvent_MouseMove, 100.7f, 300.2f),
          Mouse(vr::VREvent_MouseButtonUp, 150.7f, 300.2f)});
    EXPECT_TRUE(Expect("mousedown 100,298 0 1;mousemove 101,299;mouseup 100,298 0 1"));
    EXPECT_EQ(m_focusReports, std::vector<bool>{true});

    // Far from its press, a release lands where it happened; the right button sends nothing.
    Send({Mouse(vr::VREvent_MouseButtonDown, 10.0f, 300.0f, vr::VRMouseButton_Right),
          Mouse(vr::VREvent_MouseButtonUp, 10.0f, 300.0f, vr::VRMouseButton_Right),
          Mouse(vr::VREvent_MouseButtonDown, 20.0f, 100.0f),
          Mouse(vr::VREvent_MouseButtonUp, 170.0f, 100.0f)});
    EXPECT_TRUE(Expect("mousedown 20,499 0 1;mouseup 170,499 0 1"));
}

TEST_F(PageInput, ScrollingTurnsTheWheelOnItsDominantAxis) {
    Send({Mouse(vr::VREvent_MouseMove, 100.0f, 100.0f), Scroll(0.5f, 0.2f), Scroll(0.0f, 0.5f),
          Scroll(-0.1f, -0.4f)});
    EXPECT_TRUE(Expect("mousemove 100,499;wheel 1,0;wheel 0,-1;wheel 0,1"));
}

TEST_F(PageInput, TypedTextEditsTheFocusedField) {
    Send({Mouse(vr::VREvent_MouseButtonDown, 50.0f, 80.0f),
          Mouse(vr::VREvent_MouseButtonUp, 50.0f, 80.0f)});
    ASSERT_TRUE(Expect("mousedown 50,519 0 1;mouseup 50,519 0 1"));
    EXPECT_EQ(m_page.RunScript("document.activeElement.id"), "field");

    Send({Keyboard("\xc3\xa9")});
    EXPECT_TRUE(Expect("keydown é;value é"));
    Send({Keyboard("\xe2\x82\xac")});
    EXPECT_TRUE(Expect("keydown €;value é€"));
    Send({Keyboard("\b")});
    EXPECT_TRUE(Expect("keydown Backspace;value é"));
    Send({Keyboard("\x1b[D"), Keyboard("!")});
    EXPECT_TRUE(Expect("keydown ArrowLeft;keydown !;value !é"));
}

} // namespace
