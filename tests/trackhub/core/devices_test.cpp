/*
 * Checks how controllers are dealt out to the left and right hand, and how a device's activity
 * level follows from its samples, its worn state and extensions. The hand cases are independent of
 * each other: each gives the candidates and the current hands and expects a new pair. The activity
 * tests feed one tracker at rising times, so an expected level depends on the calls made before
 * it, and reordering them changes the results.
 */
#include "trackhub/core/devices/activitytracker.h"
#include "trackhub/core/devices/handselection.h"
#include "vrcommon/math/quaternion.h"

#include <gtest/gtest.h>

using namespace vr;

namespace {

TEST(HandSelection, GoesByHintThenPriorityThenHabitThenPosition) {
    constexpr auto k_none = k_unTrackedDeviceIndexInvalid;
    constexpr auto k_left = TrackedControllerRole_LeftHand;
    constexpr auto k_right = TrackedControllerRole_RightHand;
    constexpr auto k_either = TrackedControllerRole_Invalid;
    const struct {
        const char* pchCase;
        // The fields are device index, role hint, priority and sideways position, where negative
        // lies to the left.
        std::vector<HandCandidate_t> candidates;
        // Left hand first, then right. The current pair is the habit that breaks ties: with equal
        // candidates 1 and 3 for the left, 3 stays because it already holds that hand, while a
        // priority of 5 against 0 does replace the holder.
        Hands_t current;
        Hands_t expected;
    } k_cases[] = {
        {"nobody", {}, {1, 2}, {}},
        {"hints beat position", {{1, k_right, 0, -1}, {2, k_left, 0, 1}}, {}, {2, 1}},
        {"priority takes over", {{1, k_left, 0}, {3, k_left, 5}}, {1, k_none}, {3, k_none}},
        {"an equal does not", {{1, k_left}, {3, k_left}}, {3, k_none}, {3, k_none}},
        {"opted out", {{1, TrackedControllerRole_OptOut}}, {}, {}},
        {"by position", {{1, k_either, 0, -0.2f}, {2, k_either, 0, 0.2f}}, {}, {1, 2}},
        {"crossed arms", {{1, k_either, 0, 0.2f}, {2, k_either, 0, -0.2f}}, {1, 2}, {1, 2}},
        {"alone on the left", {{1, k_either, 0, -0.2f}}, {}, {1, k_none}},
        {"displaced", {{1, k_either}, {2, k_right}}, {k_none, 1}, {1, 2}},
    };
    for (const auto& test : k_cases)
        EXPECT_EQ(SelectHands(test.candidates, test.current), test.expected) << test.pchCase;
}

constexpr double k_flIdleTimeout = 60;

PoseSample_t SampleAt(double flX, double flYaw = 0) {
    return {.vPosition = {{flX, 0, 0}},
            .qRotation = Quaternion_FromAxisAngle({{0, 1, 0}}, flYaw),
            .bPoseValid = true};
}

// Small changes of 0.005 in position or 0.01 in angle leave the last use at time 0, so the level
// sinks step by step. At 61 the idle timeout of 60 has passed, and the far jump in that sample is
// ignored because its pose is not valid. A move of 0.1 or a turn of 0.5 on the spot counts as use
// again.
TEST(ActivityTracker, MotionIsUseAndJitterIsNot) {
    const struct {
        double flTime;
        PoseSample_t sample;
        EDeviceActivityLevel eExpected;
    } k_timeline[] = {
        {0, SampleAt(0), DeviceActivityLevel_UserInteraction},
        {1, SampleAt(0.005), DeviceActivityLevel_UserInteractionTimeout},
        {11, SampleAt(0, 0.01), DeviceActivityLevel_Idle},
        {61, {.vPosition = {{9, 9, 9}}}, DeviceActivityLevel_IdleTimeout},
        {62, SampleAt(0.1), DeviceActivityLevel_UserInteraction},
        {80, SampleAt(0.1, 0.5), DeviceActivityLevel_UserInteraction},
    };
    CActivityTracker tracker(0);
    for (const auto& moment : k_timeline) {
        tracker.OnSample(moment.sample, moment.flTime);
        EXPECT_EQ(tracker.Update(true, moment.flTime, k_flIdleTimeout), moment.eExpected)
            << moment.flTime;
    }
}

TEST(ActivityTracker, AProximitySensorAndAnExtensionOverruleMotion) {
    CActivityTracker tracker(0);
    tracker.SetWorn(true);
    EXPECT_EQ(tracker.Update(true, 500, k_flIdleTimeout), DeviceActivityLevel_UserInteraction);
    // The first argument outranks the sensor: the device is still worn here, yet the level is
    // idle.
    EXPECT_EQ(tracker.Update(false, 501, k_flIdleTimeout), DeviceActivityLevel_Idle);

    tracker.SetWorn(false);
    // Once a worn state has been reported, movement no longer counts, so even this fresh sample
    // leaves the device idle.
    tracker.OnSample(SampleAt(1), 502);
    EXPECT_EQ(tracker.Update(true, 502, k_flIdleTimeout), DeviceActivityLevel_Idle);

    // Holds until 502 + 100 = 602, so the device is still in use at 600.
    tracker.Extend(100, 502);
    EXPECT_EQ(tracker.Update(true, 600, k_flIdleTimeout), DeviceActivityLevel_UserInteraction);
    // A negative duration ends a running extension at once.
    tracker.Extend(-1, 600);
    EXPECT_EQ(tracker.Update(true, 600, k_flIdleTimeout), DeviceActivityLevel_Idle);
    // A timeout of zero switches the last stage off: the level stays idle however late it is.
    EXPECT_EQ(tracker.Update(true, 9000, 0), DeviceActivityLevel_Idle);
}

} // namespace
