#include "mapperfixture.h"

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

} // namespace
