#include "scenemixer/frameloop/newframehandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The application's next copy goes into the slot that the frame before the handed-over one had.
// A composition that repeated that frame because the handed-over one came late still reads it,
// and signals a value beyond the late frame's own.
TEST(PresentFence, AHandedOverFrameIsReleasedOnlyBehindEveryCompositionBegunBeforeIt) {
    struct Case_t {
        const char* pchName;
        uint64_t ulFrameFence;             ///< The target when the frame began.
        PresentFenceCount_t atComposition; ///< As the newest composition before the hand-off.
        PresentFenceCount_t atHandOff;
        uint64_t ulExpected;
    };
    const Case_t cases[] = {
        {"on time, composed before the running start", 5, {5, 4}, {5, 4}, 6},
        {"on time, composed after it", 5, {5, 5}, {5, 5}, 6},
        {"one running start late, composed before the next", 5, {6, 6}, {6, 6}, 7},
        {"two running starts late", 5, {7, 6}, {7, 7}, 7},
        {"no composition yet", 5, {0, 0}, {5, 4}, 6},
        {"a frame of an earlier fence", 900, {3, 2}, {3, 2}, 4},
    };
    const auto pState = std::make_unique<CompositorSharedState_t>();
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchName);
        pState->submitSlots[pState->unSubmitSlotIndex].ulPresentFenceValue = test.ulFrameFence;
        const uint64_t ulComposing =
            test.atComposition.ulTarget ? GetComposingFenceValue(test.atComposition) : 0;
        EXPECT_EQ(GetFenceValueToRelease(*pState, test.atHandOff, ulComposing), test.ulExpected);
    }
}

} // namespace
