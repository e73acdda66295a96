/*
 * Pins down how animated values and layered colours move with time, with exact results at the
 * start, midway and at the end.
 */
#include "scenemixer/systemlayer/animation.h"

#include <gtest/gtest.h>

namespace {

TEST(Animation, AValueArrivesOnTimeAndDoesNotOvershoot) {
    AnimatedValue_t value;
    value.SetTarget(1, 2);
    value.Step(0.5f);
    value.SetTarget(1, 0);
    EXPECT_FLOAT_EQ(value.flCurrent, 0.25f);
    value.Step(10);
    EXPECT_EQ(value.flCurrent, 1);
    value.SetTarget(0.5f, 0);
    value.Step(1);
    EXPECT_EQ(value.flCurrent, 0.5f);
}

TEST(Animation, LaterProcessesColoursLieOnTopUntilTheyFadeOut) {
    CAnimatedColors colors;
    colors.SetAnimatedColor(1, 0, 0, {1, 0, 0, 0.5f});
    colors.SetAnimatedColor(2, 0, 2, {0, 1, 0, 1});
    colors.Step(0);
    EXPECT_TRUE(colors.HasLayer(2)) << "a fade that has only just begun must not be dropped";

    // Halfway, green has reached 0.5 with alpha 0.5 over red's 0.5. Alpha is 0.5 + 0.5 * 0.5 =
    // 0.75, and red and green each give 0.25 / 0.75 = 1/3.
    colors.Step(1);
    const vr::HmdColor_t half = colors.CompositeAnimatedColors();
    EXPECT_FLOAT_EQ(half.a, 0.75f);
    EXPECT_FLOAT_EQ(half.r, 1 / 3.0f);
    EXPECT_FLOAT_EQ(half.g, 1 / 3.0f);

    colors.SetAnimatedColor(2, 1, 1, {});
    colors.Step(2);
    EXPECT_FALSE(colors.HasLayer(2));
    EXPECT_FLOAT_EQ(colors.CompositeAnimatedColors().r, 1);
}

} // namespace
