// What the Touch controllers and the tracking cameras make of the runtime's records.

#include "drivers/halden/oculuscameratransformdriver.h"
#include "drivers/halden/oculustouchcontrollerdriver.h"
#include "ovrrotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Touch = COculusTouchControllerDriver;
using Camera = COculusCameraTransformDriver;

TEST(TouchController, VibrationFrequenciesRunFromZeroAt160HzToOneAt320Hz) {
    // The range between the ends is linear: 240 Hz gives (240 - 160) / (320 - 160) = 0.5. Values
    // outside it are held at the ends, so 100 Hz gives 0 and 1000 Hz gives 1.
    const std::pair<float, float> k_cases[] = {
        {0, 0}, {100, 0}, {160, 0}, {240, 0.5f}, {320, 1}, {1000, 1},
    };
    for (const auto& [flHertz, flExpected] : k_cases)
        EXPECT_FLOAT_EQ(Touch::ToVibrationFrequency(flHertz), flExpected) << flHertz;
}

TEST(TouchController, EachHeadsetFamilyHasItsOwnControllerModels) {
    // Quest 3 and the Quest 3 family share one pair of models. Type 77, which no other row names,
    // falls back to the CV1 pair.
    const std::tuple<int32_t, const char*, const char*> k_cases[] = {
        {OvrHmd_CV1, "oculus_cv1_controller_left", "oculus_cv1_controller_right"},
        {OvrHmd_RiftS, "oculus_rifts_controller_left", "oculus_rifts_controller_right"},
        {OvrHmd_Quest, "oculus_quest_controller_left", "oculus_quest_controller_right"},
        {OvrHmd_Quest2, "oculus_quest2_controller_left", "oculus_quest2_controller_right"},
        {OvrHmd_QuestPro, "oculus_quest_pro_controller_left", "oculus_quest_pro_controller_right"},
        {OvrHmd_Quest3, "oculus_quest_plus_controller_left", "oculus_quest_plus_controller_right"},
        {OvrHmd_Quest3Family, "oculus_quest_plus_controller_left",
         "oculus_quest_plus_controller_right"},
        {77, "oculus_cv1_controller_left", "oculus_cv1_controller_right"},
    };
    for (const auto& [nType, pchLeft, pchRight] : k_cases) {
        EXPECT_STREQ(Touch::RenderModelFor(nType, Touch::k_nLeftHand), pchLeft) << nType;
        EXPECT_STREQ(Touch::RenderModelFor(nType, Touch::k_nRightHand), pchRight) << nType;
    }
}

TEST(TouchController, AHandPoseIsValidWithItsOrientationAndInRangeWithItsPosition) {
    struct Case_t {
        uint32_t unHandStatus;
        uint32_t unHeadStatus;
        bool bValid;
        vr::ETrackingResult eResult;
        bool bDrifts;
    };
    // The hand's orientation bit decides whether the pose is valid, and its position bit separates
    // running from out of range. Yaw drift follows the head's status instead: the second row lacks
    // the hand's position but does not drift, because the head still has its own.
    const Case_t k_cases[] = {
        {OvrStatus_OrientationValid | OvrStatus_PositionValid, OvrStatus_PositionValid, true,
         vr::TrackingResult_Running_OK, false},
        {OvrStatus_OrientationValid, OvrStatus_PositionValid, true,
         vr::TrackingResult_Running_OutOfRange, false},
        {OvrStatus_PositionValid, 0, false, vr::TrackingResult_Uninitialized, true},
    };
    for (const Case_t& c : k_cases) {
        OvrTrackingState_t tracking{};
        tracking.unStatusFlags = c.unHeadStatus;
        tracking.unHandStatusFlags[OvrHand_Right] = c.unHandStatus;
        OvrPoseState_t& hand = tracking.handPoses[OvrHand_Right];
        // A turn about the vertical of unit length, as 0.6² + 0.8² = 1, so it can be expected back
        // unchanged.
        hand.pose = {{0, 0.6f, 0, 0.8f}, {0.3f, 1.1f, -0.4f}};
        hand.linearVelocity = {1, 2, 3};
        hand.dTimeInSeconds = 10'000.25;
        const vr::DriverPose_t pose =
            Touch::ConvertTouchPose(tracking, Touch::k_nRightHand, true, 10'000.5);
        SCOPED_TRACE(c.unHandStatus);
        EXPECT_EQ(pose.bPoseValid, c.bValid);
        EXPECT_EQ(pose.eResult, c.eResult);
        EXPECT_EQ(pose.bWillDriftInYaw, c.bDrifts);
        EXPECT_TRUE(pose.bConnected);
        // The offset is the sample's time less the current time: 10000.25 - 10000.5 = -0.25,
        // negative because the sample lies in the past.
        EXPECT_NEAR(pose.timeOffset, -0.25, 1e-9);
        EXPECT_DOUBLE_EQ(pose.vDriverFromHeadTranslation.v[0], 0.007);
        // An invalid pose carries the identity rotation and zeros, not the runtime's numbers,
        // although the controller still counts as connected.
        EXPECT_NEAR(pose.qRotation.y, c.bValid ? 0.6 : 0, 1e-6);
        EXPECT_NEAR(pose.qRotation.w, c.bValid ? 0.8 : 1, 1e-6);
        EXPECT_EQ(pose.vPosition.v[1], c.bValid ? 1.1f : 0);
        EXPECT_EQ(pose.vVelocity.v[2], c.bValid ? 3 : 0);
    }
}

TEST(TrackingCamera, ALevelPoseKeepsTheHeadingOfATiltedCameraAndHasUnitLength) {
    constexpr double k_dHeading = 1.0;
    const OvrQuatf_t heading = OvrAboutAxis(0, 1, 0, k_dHeading);
    // No tilt, a tilt one way and a tilt the other way must all give the same result.
    for (const double dTilt : {0.0, -0.5, 1.2}) {
        SCOPED_TRACE(dTilt);
        const OvrTrackerPose_t tracker{
            .unTrackerFlags = OvrTracker_Connected | OvrTracker_PoseTracked,
            .pose = {OvrTimes(heading, OvrAboutAxis(1, 0, 0, dTilt)), {0, 2, 0}},
            .leveledPose = {heading, {0.5f, 2, 0}}};
        const vr::DriverPose_t pose = Camera::ConvertTrackerPose(tracker);
        ASSERT_TRUE(pose.bPoseValid);
        // The raw pose has x = 0 and the levelled one 0.5, so this shows which of the two was
        // used.
        EXPECT_EQ(pose.vPosition.v[0], 0.5);
        const vr::HmdQuaternion_t& q = pose.qRotation;
        EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-5);
        // A quaternion and its negative are the same rotation, hence the absolute values. Here w
        // is cos(0.5), about 0.878. With the tilt of 1.2 left in, it would be cos(0.5) · cos(0.6),
        // about 0.724.
        EXPECT_NEAR(std::abs(pose.qRotation.w), std::cos(k_dHeading / 2), 1e-5);
        EXPECT_NEAR(std::abs(pose.qRotation.y), std::sin(k_dHeading / 2), 1e-5);
    }

    // Connected without the tracked flag: the camera remains known to the server but has no valid
    // pose.
    const OvrTrackerPose_t untracked{.unTrackerFlags = OvrTracker_Connected};
    const vr::DriverPose_t pose = Camera::ConvertTrackerPose(untracked);
    EXPECT_FALSE(pose.bPoseValid);
    EXPECT_TRUE(pose.bConnected);
    EXPECT_EQ(pose.eResult, vr::TrackingResult_Uninitialized);
}

} // namespace
