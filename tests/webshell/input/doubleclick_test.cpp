#include "mapperfixture.h"
#include "pagefixture.h"

namespace {

TEST_F(Mapper, PressesWithin300MillisecondsCountAsOneClickMore) {
    const struct {
        std::chrono::milliseconds since;
        int32_t nClickCount;
    } presses[] = {{1000ms, 1}, {300ms, 2}, {299ms, 3}, {301ms, 1}, {1ms, 2}, {5000ms, 1}};
    for (const auto& press : presses) {
        m_now += press.since;
        const Inputs inputs = Map({Mouse(vr::VREvent_MouseButtonDown, 5.0f, 5.0f),
                                   Mouse(vr::VREvent_MouseButtonUp, 5.0f, 5.0f)});
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(std::get<BrowserMouseClick_t>(inputs[0]).nClickCount, press.nClickCount)
            << press.since.count();
        EXPECT_EQ(std::get<BrowserMouseClick_t>(inputs[1]).nClickCount, press.nClickCount);
    }
    // Focus entering or leaving the overlay starts the count again.
    m_now += 10ms;
    Map({vr::VREvent_t{.eType = vr::VREvent_FocusEnter}});
    const Inputs inputs = Map({Mouse(vr::VREvent_MouseButtonDown, 5.0f, 5.0f)});
    EXPECT_EQ(std::get<BrowserMouseClick_t>(inputs[0]).nClickCount, 1);
}

/// The page, with an overlay input on a clock that the test moves.
class TimedPageInput : public PageInput {
protected:
    void Click(std::chrono::milliseconds since) {
        m_now += since;
        m_timedInput.HandleEvent(Mouse(vr::VREvent_MouseButtonDown, 20.0f, 300.0f));
        m_timedInput.HandleEvent(Mouse(vr::VREvent_MouseButtonUp, 20.0f, 300.0f));
    }

    COverlayInputMapper::Clock_t::time_point m_now{1h};
    COverlayInput m_timedInput{m_page.GetViewWidget(), 600, {.now = [this] { return m_now; }}};
};

// The page's own count of clicks, in its mouse events, follows the same window.
TEST_F(TimedPageInput, PressesWithin300MillisecondsReachThePageAsOneClickMore) {
    const struct {
        std::chrono::milliseconds since;
        int32_t nClickCount;
    } presses[] = {{1000ms, 1}, {300ms, 2}, {250ms, 3}, {299ms, 4},
                   {301ms, 1},  {1ms, 2},   {5000ms, 1}};
    std::string sExpected;
    for (const auto& press : presses) {
        Click(press.since);
        const std::string sCount = std::to_string(press.nClickCount);
        sExpected += (sExpected.empty() ? "" : ";") + ("mousedown 20,299 0 " + sCount) +
                     ";mouseup 20,299 0 " + sCount;
    }
    EXPECT_TRUE(Expect(sExpected)) << m_page.GetTitle();
}

} // namespace
