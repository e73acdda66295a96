/*
 * Checks how a device's pose is made: a sample is published into the tracking state, one is picked
 * for the time asked, and it is carried on to that time and into a target space. Each test on the
 * fixture gets a freshly reset block and writes into its fields directly, as another process
 * could. Times are given in seconds and turned into ticks when a sample is made. The last two
 * tests need no block: they damage samples, target matrices and a finished pose, and expect an
 * invalid pose rather than wrong numbers.
 */
#include "support/flagbytes.h"
#include "tandril/internal/systembehaviorflags.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcommon/sharedstate/sharedpose.h"
#include "vrcore/timer.h"

#include <cmath>
#include <gmock/gmock.h>
#include <limits>
#include <numbers>

namespace {

constexpr double k_flQuarterTurn = std::numbers::pi / 2;
// Takes forward, -z, to the left, -x, and takes +x to -z. Vectors along y stay as they are, which
// the expected values below make use of.
const vr::HmdQuaternion_t k_turnedLeft = Quaternion_FromAxisAngle({{0, 1, 0}}, k_flQuarterTurn);

// All three rotations have to be set, because a quaternion of zeros is no rotation and makes the
// whole sample invalid.
PoseSample_t MakeSample(double flTime, vr::HmdVector3d_t position = {}) {
    return {.nReceivedTicks = SecondsToAbsoluteTicks(flTime),
            .qWorldFromDriverRotation = k_identityQuaternion,
            .qDriverFromHeadRotation = k_identityQuaternion,
            .vPosition = position,
            .qRotation = k_identityQuaternion,
            .bPoseValid = true};
}

void ExpectNear(const vr::HmdVector3_t& actual, const vr::HmdVector3_t& expected) {
    EXPECT_THAT(actual.v, testing::Pointwise(testing::FloatNear(1e-5f), expected.v));
}

// The device is connected and its prediction is on, so a pose that comes back invalid is due to
// the sample or the target.
vr::TrackedDevicePose_t Predict(const PoseSample_t& sample, double flTime,
                                const vr::HmdMatrix34_t& target = k_identityMatrix34) {
    return ComputePredictedPose(flTime, target, {.bConnected = true}, sample);
}

class Poses : public testing::Test {
protected:
    Poses() { m_state.Reset(GetTimerStartTicks()); }

    // Has to be declared before m_state, which is bound to the block it owns; members are
    // initialized in the order of their declaration.
    std::unique_ptr<TrackingState_t> m_pState = std::make_unique<TrackingState_t>();
    TrackingState_t& m_state = *m_pState;
};

TEST_F(Poses, TheNearestAllowedSampleIsChosen) {
    // Samples are a second apart, the newest at -100 s; x is a sample's time.
    for (int nTime = -129; nTime <= -100; ++nTime)
        m_state.PublishSample(1, MakeSample(nTime, {{double(nTime)}}));
    // Slot 0 is older than the current sample at -100 and must be passed over without ending the
    // search. The empty slot 3 does end it: the sample at -90 behind it is not found even when -90
    // is asked for.
    m_state.futureSamples[1] = {MakeSample(-103, {{-1}}),
                                MakeSample(-98, {{-98}}),
                                MakeSample(-96, {{-96}}),
                                {},
                                MakeSample(-90, {{-90}})};
    m_state.heldSamples[1].vPosition = {{7}};

    // A tie goes to the older sample: -100.5 gives -101, and -99, midway between -100 and -98,
    // gives -100. History still answers for -118 but not for -118.5, which falls back to the
    // current sample, as does a time whose source is switched off. The last case asks for held
    // samples while the system doesn't hold poses, so it gets the current one.
    const struct {
        double flTime;
        SampleSources_t sources;
        double flExpected;
    } cases[] = {
        {-100.4, {}, -100},
        {-100.5, {}, -101},
        {-110.4, {}, -110},
        {-118, {}, -118},
        {-118.5, {}, -100},
        {-110, {.bHistory = false}, -100},
        {-99.1, {}, -100},
        {-99, {}, -100},
        {-98.9, {}, -98},
        {-90, {}, -96},
        {-96, {.bFuture = false}, -100},
        {-100, {.bHeld = true}, -100},
    };
    const auto Find = [&](uint32_t unDevice, double flTime, SampleSources_t sources) {
        return FindPoseSampleForTime(m_state, unDevice, flTime, sources);
    };
    for (const auto& test : cases)
        EXPECT_EQ(Find(1, test.flTime, test.sources).vPosition.v[0], test.flExpected)
            << test.flTime;

    // A held sample needs both the system flag and a caller that allows it; either one alone gives
    // the current sample.
    m_state.SetSystemBehaviorFlags(vr::SystemBehaviorFlag_HoldPoses);
    EXPECT_EQ(Find(1, -100, {.bHeld = true}).vPosition.v[0], 7);
    EXPECT_EQ(Find(1, -100, {}).vPosition.v[0], -100);
    // OpenVR's device indices run from 0 to 63, so 64 must give an invalid sample instead of a
    // read past the devices.
    EXPECT_FALSE(Find(64, -100, {}).bPoseValid);

    // What another process left far past the current sample is no prediction of it.
    m_state.futureSamples[1][0] = MakeSample(1e6, {{5}});
    // The answer is the current sample, not even the one at -96 that still lies in slot 2.
    EXPECT_EQ(Find(1, 2e6, {}).vPosition.v[0], -100);

    // An invalid current sample decides the answer, although a valid one for exactly -96 is still
    // stored among the future samples.
    m_state.currentSamples[1].bPoseValid = false;
    EXPECT_FALSE(Find(1, -96, {}).bPoseValid);
}

// The published samples carry no activity level, so publishing must leave the stored one alone.
// While samples are held, device 0 still gets its held sample renewed and device 1 doesn't. Index
// 64 lies past the last device and must do no harm.
TEST_F(Poses, PublishingKeepsTheActivityLevelAndHeldSamples) {
    m_state.currentSamples[1].eActivityLevel = vr::DeviceActivityLevel_Standby;
    m_state.bHoldSamples = true;
    for (const uint32_t unDevice : {0, 1, 64})
        m_state.PublishSample(unDevice, MakeSample(0));
    EXPECT_EQ(m_state.currentSamples[1].eActivityLevel, vr::DeviceActivityLevel_Standby);
    EXPECT_TRUE(m_state.heldSamples[0].bPoseValid);
    EXPECT_FALSE(m_state.heldSamples[1].bPoseValid);

    // An index far outside the ring reads as no gaze at all, and the next push has to bring it
    // back into range.
    m_state.unNewestEyeGaze = 1'000'000;
    EXPECT_FALSE(m_state.GetNewestEyeGaze().bValid);
    m_state.PushEyeGaze({.bValid = true});
    EXPECT_TRUE(m_state.GetNewestEyeGaze().bValid);
}

TEST_F(Poses, AnyByteThatAnotherProcessLeftInAFlagReadsAsYesOrNo) {
    using support::ByteOf, support::Scribble;
    for (const uint8_t ubByte : support::k_rgubFlagBytes) {
        SCOPED_TRACE(testing::Message() << "byte " << int(ubByte));
        // Results are compared as bytes, since loading a bool that holds anything but 0 or 1 is
        // undefined. A byte such as 0x80 must come out as exactly 1, not merely as something that
        // isn't zero.
        const uint8_t ubExpected = ubByte != 0;
        PoseSample_t sample = MakeSample(GetSecondsSinceStart());
        Scribble(sample.bPoseValid, ubByte);
        Scribble(sample.bApplyHeadModel, ubByte);
        m_state.currentSamples[1] = sample;
        m_state.devices[1].eClass = vr::TrackedDeviceClass_Controller;
        Scribble(m_state.devices[1].bConnected, ubByte);
        Scribble(m_state.devices[1].bPredictionOff, ubByte);
        m_state.PushEyeGaze({});
        Scribble(m_state.eyeGazes[m_state.unNewestEyeGaze].bValid, ubByte);

        // The sample found is a copy with its flags already made sound, but the device record goes
        // into the prediction as it lies in the block. The prediction therefore has to clean the
        // connected flag itself.
        const PoseSample_t found = FindPoseSampleForTime(m_state, 1, GetSecondsSinceStart(), {});
        EXPECT_EQ(ByteOf(found.bPoseValid), ubExpected);
        EXPECT_EQ(ByteOf(found.bApplyHeadModel), ubExpected);
        const vr::TrackedDevicePose_t pose = ComputePredictedPose(
            GetSecondsSinceStart(), k_identityMatrix34, m_state.devices[1], found);
        EXPECT_EQ(ByteOf(pose.bPoseIsValid), ubExpected);
        EXPECT_EQ(ByteOf(pose.bDeviceConnected), ubExpected);
        // A pose query predicts from the sample where it lies in the block.
        const vr::TrackedDevicePose_t inPlace =
            ComputePredictedPose(GetSecondsSinceStart(), k_identityMatrix34, m_state.devices[1],
                                 FindStoredPoseSample(m_state, 1, GetSecondsSinceStart(), {}));
        EXPECT_EQ(ByteOf(inPlace.bPoseIsValid), ubExpected);
        EXPECT_EQ(ByteOf(m_state.GetNewestEyeGaze().bValid), ubExpected);

        const auto IsController = [](auto eClass) {
            return eClass == vr::TrackedDeviceClass_Controller;
        };
        // With no room for results the call still returns the count. Device 1 counts only while
        // its sample is valid.
        EXPECT_EQ(SortTrackedDevicesRelativeTo(m_state, IsController, {}, 0, true),
                  ubExpected ? 1u : 0u);
    }
}

TEST_F(Poses, PredictionIsClampedAndCanBeOff) {
    PoseSample_t sample = MakeSample(0, {{1, 0, 0}});
    sample.vVelocity = {{1, 0, 0}};
    sample.flTimeOffset = 0.01;
    // The sample describes the moment 0.01 s after it was received, so at 0.06 s it is carried on
    // by 0.05 s, to 1.05. Longer spans are cut to 0.1 s either way, which gives 1.1 and 0.9.
    for (const auto& [flTime, flX] : {std::pair{0.06, 1.05f}, {1.0, 1.1f}, {-1.0, 0.9f}})
        EXPECT_FLOAT_EQ(Predict(sample, flTime).xfDeviceToAbsoluteTracking.m[0][3], flX);

    const auto still =
        ComputePredictedPose(1, k_identityMatrix34, {.bPredictionOff = true}, sample);
    EXPECT_EQ(still.xfDeviceToAbsoluteTracking.m[0][3], 1);

    sample.bPoseValid = false;
    const auto invalid = Predict(sample, 0);
    // Losing the pose doesn't disconnect the device, and the matrix is the identity rather than
    // the stale position.
    EXPECT_TRUE(invalid.bDeviceConnected && !invalid.bPoseIsValid);
    EXPECT_TRUE(Matrix34_IsNear(invalid.xfDeviceToAbsoluteTracking, k_identityMatrix34, 0));
}

TEST_F(Poses, EachTransformActsInItsOwnFrame) {
    // Turned left and pitching up about its own x axis, with the head a metre ahead.
    PoseSample_t sample = MakeSample(0, {{1, 0, 0}});
    sample.qRotation = k_turnedLeft;
    sample.vAngularVelocity = {{10 * k_flQuarterTurn, 0, 0}};
    sample.vDriverFromHeadTranslation = {{0, 0, -1}};
    sample.qWorldFromDriverRotation = k_turnedLeft;
    sample.vWorldFromDriverTranslation = {{0, 0, 5}};
    const auto target = Quaternion_ToMatrix34(k_turnedLeft, {{0, 2, 0}});

    // In 0.1 s the device pitches a quarter turn, which swings the head offset from (0, 0, -1) up
    // to (0, 1, 0), so the head is at (1, 1, 0) in driver space. The driver's turn and offset make
    // that (0, 1, 4) in the world, and the target's turn and offset (4, 3, 0).
    const auto pose = Predict(sample, 0.1, target);
    const float flRate = 10 * k_flQuarterTurn;
    ExpectNear(Matrix34_GetTranslation(pose.xfDeviceToAbsoluteTracking), {{4, 3, 0}});
    ExpectNear(Matrix34_GetColumn(pose.xfDeviceToAbsoluteTracking, 2), {{0, -1, 0}});
    // Velocity comes from the sample's own rotation, before the predicted pitch: (rate, 0, 0) x
    // (0, 0, -1) = (0, rate, 0), which the three left turns leave alone. They take the angular
    // velocity from +x over -z and -x to +z.
    ExpectNear(pose.vVelocity, {{0, flRate, 0}});
    ExpectNear(pose.vAngularVelocity, {{0, 0, flRate}});

    sample = MakeSample(0);
    sample.qRotation = k_turnedLeft;
    sample.bApplyHeadModel = true;
    // This fits a head that turns about a pivot 0.09 behind it: the pivot stays at z = 0.09 while
    // the arm to the head, (0, 0, -0.09), turns to (-0.09, 0, 0).
    ExpectNear(Matrix34_GetTranslation(Predict(sample, 0).xfDeviceToAbsoluteTracking),
               {{-0.09f, 0, 0.09f}});
}

TEST_F(Poses, DevicesAreSortedFromBehindOverTheRightToTheLeft) {
    const vr::HmdVector3d_t positions[] = {
        {}, {{0, 0, 1}}, {{-1, 0, 0}}, {{1, 0, -0.1}}, {{0, 0, -1}}};
    for (uint32_t unDevice = 0; unDevice < std::size(positions); ++unDevice) {
        m_state.currentSamples[unDevice] = MakeSample(0, positions[unDevice]);
        m_state.devices[unDevice].eClass =
            unDevice ? vr::TrackedDeviceClass_Controller : vr::TrackedDeviceClass_HMD;
    }
    // The headset now faces -x with -z on its right. Device 3 is behind it and slightly to the
    // right, 4 to the right, 2 ahead and 1 to the left.
    m_state.currentSamples[0].qRotation = k_turnedLeft;
    m_state.currentSamples[2].eActivityLevel = vr::DeviceActivityLevel_UserInteraction;
    // Device 9 has the right class but no valid sample, so it is left out of the count.
    m_state.devices[9].eClass = vr::TrackedDeviceClass_Controller;

    const auto IsController = [](auto eClass) {
        return eClass == vr::TrackedDeviceClass_Controller;
    };
    uint32_t sorted[3];
    // Returns all 4 matches though only 3 fit; the last in order, device 1, is dropped from the
    // list.
    EXPECT_EQ(SortTrackedDevicesRelativeTo(m_state, IsController, sorted, 0, true), 4u);
    EXPECT_THAT(sorted, testing::ElementsAre(3, 4, 2));
    // With false as the last argument only device 2 counts, the one whose activity level says that
    // it is in use.
    EXPECT_EQ(SortTrackedDevicesRelativeTo(m_state, IsController, {}, 0, false), 1u);
    EXPECT_EQ(SortTrackedDevicesRelativeTo(m_state, IsController, sorted, 64, true), 0u);
}

} // namespace

namespace {

TEST(ScribbledPoses, ASampleThatIsNotSoundIsHandedOnAsInvalid) {
    constexpr double k_flNaN = std::numeric_limits<double>::quiet_NaN();
    // Each case spoils one field and leaves bPoseValid true, so the damage can only be told from
    // the numbers.
    const struct {
        const char* pchName;
        void (*scribble)(PoseSample_t& sample);
    } cases[] = {
        {"NaN position", [](PoseSample_t& sample) { sample.vPosition.v[1] = k_flNaN; }},
        {"infinite velocity", [](PoseSample_t& sample) { sample.vVelocity.v[0] = HUGE_VAL; }},
        {"NaN time offset", [](PoseSample_t& sample) { sample.flTimeOffset = k_flNaN; }},
        {"zero rotation", [](PoseSample_t& sample) { sample.qRotation = {}; }},
        {"long rotation",
         [](PoseSample_t& sample) { sample.qRotation = {.w = 2, .x = 0, .y = 0, .z = 0}; }},
        {"short head offset rotation",
         [](PoseSample_t& sample) { sample.qDriverFromHeadRotation.w = 0.5; }},
        {"NaN world rotation",
         [](PoseSample_t& sample) { sample.qWorldFromDriverRotation.x = k_flNaN; }},
        // Finite doubles that no float holds.
        {"velocity beyond floats", [](PoseSample_t& sample) { sample.vVelocity.v[2] = 1e300; }},
        {"position beyond floats", [](PoseSample_t& sample) { sample.vPosition.v[0] = 1e40; }},
    };
    const double flNow = GetSecondsSinceStart();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pchName);
        PoseSample_t sample = MakeSample(flNow);
        test.scribble(sample);
        const vr::TrackedDevicePose_t pose = Predict(ReadShared(sample), flNow + 0.01);
        EXPECT_FALSE(pose.bPoseIsValid);
        EXPECT_TRUE(Matrix34_IsNear(pose.xfDeviceToAbsoluteTracking, k_identityMatrix34, 0));
        // Predicting straight from the damaged sample must fail as well, since a pose query uses
        // samples in place, without ReadShared before it.
        EXPECT_FALSE(Predict(sample, flNow + 0.01).bPoseIsValid);
    }

    // What rounding leaves of a driver's rotation is a rotation still.
    PoseSample_t rounded = MakeSample(flNow);
    // Its length is about 0.99999, close enough to 1, whereas the lengths 0.5 and 2 above are
    // refused.
    rounded.qRotation = {.w = 0.99999, .x = 0, .y = 0.00001, .z = 0};
    EXPECT_TRUE(ReadShared(rounded).bPoseValid);
    EXPECT_TRUE(Predict(rounded, flNow).bPoseIsValid);
}

TEST(ScribbledPoses, ATargetSpaceThatScalesOrIsNotFiniteGivesNoValidPose) {
    const double flNow = GetSecondsSinceStart();
    const PoseSample_t sample = MakeSample(flNow, {{0, 1.6, 0}});
    vr::HmdMatrix34_t scaled = k_identityMatrix34;
    scaled.m[1][1] = 3;
    vr::HmdMatrix34_t notFinite = k_identityMatrix34;
    notFinite.m[0][3] = std::numeric_limits<float>::infinity();
    for (const vr::HmdMatrix34_t& target : {scaled, notFinite})
        EXPECT_FALSE(Predict(sample, flNow, target).bPoseIsValid);
    // A target that only turns keeps the pose valid, so the two refusals above are due to the
    // scale and the infinity.
    EXPECT_TRUE(Predict(sample, flNow, Matrix34_FromYaw(1)).bPoseIsValid);

    // A published pose that was written over reads as invalid too.
    vr::TrackedDevicePose_t published = Predict(sample, flNow);
    ASSERT_TRUE(ReadShared(published).bPoseIsValid);
    // The first column becomes (1, 0, 0.5), about 1.118 long, so the matrix is no longer a
    // rotation although every number in it is finite.
    published.xfDeviceToAbsoluteTracking.m[2][0] = 0.5f;
    EXPECT_FALSE(ReadShared(published).bPoseIsValid);
}

} // namespace
