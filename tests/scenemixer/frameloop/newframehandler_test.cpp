#include "scenemixer/frameloop/newframehandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

/// The present fence's count through a run of the compositor's cycles, as the signal thread and
/// the presents move it, with the value that a frame handed over amid them is released behind.
class CFenceTimeline {
public:
    /// 'R' a running start, 'B' a composition begins, 'P' it presents, 'H' the hand-off.
    explicit CFenceTimeline(std::string_view events) {
        for (const char chEvent : events)
            Apply(chEvent);
    }

    uint64_t Release() const { return m_ulRelease.value(); }
    /// What the fence held while the last composition begun before the hand-off still ran.
    uint64_t FenceWhileComposing() const { return m_ulFenceWhileComposing; }
    uint64_t FenceAtEnd() const { return m_count.ulSignalled; }

private:
    void Apply(char chEvent) {
        switch (chEvent) {
        case 'R':
            if (m_count.ulSignalled == m_count.ulTarget)
                ++m_count.ulTarget;
            break;
        case 'B':
            m_ulComposing = GetComposingFenceValue(m_count);
            m_bBegunBeforeHandOff = !m_ulRelease;
            break;
        case 'P':
            if (m_bBegunBeforeHandOff)
                m_ulFenceWhileComposing = m_count.ulSignalled;
            m_count.ulSignalled = m_count.ulTarget;
            break;
        case 'H':
            m_ulRelease = m_ulComposing;
            break;
        }
    }

    PresentFenceCount_t m_count;
    uint64_t m_ulComposing = 0;
    bool m_bBegunBeforeHandOff = false;
    std::optional<uint64_t> m_ulRelease;
    uint64_t m_ulFenceWhileComposing = 0;
};

// The application's next copy goes into one of the two slots of its three that the handed-over
// frame does not have, which only a composition begun before the hand-off can still read: one
// that repeated an earlier frame because the handed-over one came late too. The mutex goes back
// behind the newest of those, and no later than the composition after it where it can: a wait for
// a composition of the handed-over frame would hold the application's next hand-off through all
// of it.
TEST(PresentFence, AHandedOverFrameIsReleasedBehindEveryCompositionBegunBeforeItAndNoLater) {
    struct Case_t {
        const char* pchName;
        const char* pchEvents;
        uint64_t ulExpected;
    };
    const Case_t cases[] = {
        {"handed over amid a composition", "RBPRBHPRBP", 2},
        {"amid a composition begun before the running start", "RBPBRHPRBP", 2},
        {"a running start late, amid a composition of the frame before", "RBPRBPRBHPRBP", 3},
        {"between two compositions", "RBPRBPHRBP", 2},
        {"at half rate, amid a composition without a running start", "RBPBHPRBP", 2},
        {"before any composition", "RHRBP", 0},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchName);
        const CFenceTimeline timeline(test.pchEvents);
        EXPECT_EQ(timeline.Release(), test.ulExpected);
        if (test.ulExpected != 0) {
            EXPECT_LT(timeline.FenceWhileComposing(), timeline.Release());
        }
        EXPECT_GE(timeline.FenceAtEnd(), timeline.Release());
    }
}

} // namespace
