#pragma once

#include "overlayevents.h"
#include "webshell/input/overlayinput.h"

#include "webshell/paint/offscreenpage/offscreenpage.h"

#include <gtest/gtest.h>

using support::COffscreenPage;

/// Every mouse and key event that reaches the page's DOM listeners goes into its title.
inline constexpr char k_pchPage[] = R"html(<!doctype html>
<body style="margin: 0; height: 600px">
<input id="field" style="position: absolute; left: 0; top: 500px; width: 200px; height: 40px">
<select id="choice" style="position: absolute; left: 250px; top: 0; width: 100px; height: 30px">
<option>one</option><option>two</option></select>
<a id="link" href="#moved" style="position: absolute; left: 0; top: 200px; font-size: 30px">a link to drag</a>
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
