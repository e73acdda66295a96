#include "overlayevents.h"
#include "webshell/input/overlayinput.h"

#include "webshell/paint/offscreenpage/offscreenpage.h"

#include <gtest/gtest.h>

namespace {

using support::COffscreenPage;

/// Every mouse and key event that reaches the page's DOM listeners goes into its title.
constexpr char k_pchPage[] = R"html(<!doctype html>
<body style="margin: 0; height: 600px">
<input id="field" style="position: absolute; left: 0; top: 500px; width: 200px; height: 40px">
<script>
const seen = [];
function Report(text) { seen.push(text); document.title = seen.join(";"); }
for (const type of ["mousedown", "mouseup"])
    addEventListener(type, e => Report(`${type} ${e.clientX},${e.clientY} ${e.button} ${e.detail}`));
addEventListener("mousemove", e => Report(`mousemove ${e.clientX},${e.clientY}`));
addEventListener("contextmenu", e => Report("contextmenu"));
addEventListener("wheel", e => Report(`wheel ${Math.sign(e.deltaX)},${Math.sign(e.deltaY)}`));
addEventListener("keydown", e => Report(`keydown ${e.key}`));
const field = document.getElementById("field");
field.addEventListener("input", () => Report(`value ${field.value}`));
Report("ready");
</script></body>)html";

/// A 600-pixel-high page with its overlay's input.
class PageInput : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_page.WaitForTitle("ready")); }

    /// Waits until these reports follow the ones seen so far.
    [[nodiscard]] bool Expect(std::string_view svReports) {
        const std::string sExpected = m_page.GetTitle() + ";" + std::string(svReports);
        return m_page.WaitForTitle(sExpected);
    }

    void Send(std::initializer_list<vr::VREvent_t> events) {
        for (const vr::VREvent_t& event : events)
            m_input.HandleEvent(event);
    }

    COffscreenPage m_page{k_pchPage, {.nWidth = 400, .nHeight = 600}};
    std::vector<bool> m_focusReports;
    COverlayInput m_input{m_page.GetViewWidget(), 600, {.focusChanged = [this](bool b) {
                              m_focusReports.push_back(b);
                          }}};
};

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
