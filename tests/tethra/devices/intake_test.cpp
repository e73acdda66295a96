#include "devicetestkit.h"

#include <gtest/gtest.h>

namespace {

using devicetest::TrackingRecord;

class PoseIntake : public devicetest::DeviceTest {
protected:
    /// A record whose pose describes now, so that it is posted.
    TRLTrackingRecord_t Current(uint32_t unFrameId, uint8_t unRepeat = 0) {
        TRLTrackingRecord_t record = TrackingRecord(unFrameId, unRepeat);
        record.unPoseTime = session.unNow;
        return record;
    }
    int HeadsetPoses() { return session.host.poseCounts[0]; }
};

} // namespace

TEST_F(PoseIntake, LateAndRepeatedFramesAreDroppedAndJumpsResetTheStream) {
    struct Case_t {
        const char* pchName;
        std::vector<std::pair<uint32_t, uint8_t>> before; ///< frame id, repeat number
        std::pair<uint32_t, uint8_t> record;
        bool bTaken;
        bool bReset;
    };
    const Case_t cases[] = {
        {"a frame twice", {{100, 0}}, {100, 0}, false, false},
        {"a repeat of the frame", {{100, 0}}, {100, 1}, true, false},
        {"every later repeat", {{100, 0}, {100, 1}}, {100, 1}, true, false},
        {"3 back", {{103, 0}}, {100, 0}, false, false},
        {"6 back", {{106, 0}}, {100, 0}, true, true},
        {"20 ahead", {{100, 0}}, {120, 0}, true, true},
        {"12 ahead", {{100, 0}}, {112, 0}, true, false},
        {"across the wrap", {{0xfffffff0, 0}, {0xfffffffe, 0}}, {3, 0}, true, false},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.pchName);
        fakes::CDeviceSession fresh{m_propertyManager, m_pathManager};
        for (const auto& [unFrame, unRepeat] : c.before) {
            TRLTrackingRecord_t record = TrackingRecord(unFrame, unRepeat);
            record.unPoseTime = fresh.unNow;
            fresh.intake.Intake(record);
        }
        const int nPoses = fresh.host.poseCounts[0];
        const int nResets = fresh.nStreamResets;
        const size_t unTexts = fresh.debugTexts.size();
        TRLTrackingRecord_t record = TrackingRecord(c.record.first, c.record.second);
        record.unPoseTime = fresh.unNow;
        fresh.intake.Intake(record);
        EXPECT_EQ(fresh.host.poseCounts[0] > nPoses, c.bTaken);
        EXPECT_EQ(fresh.nStreamResets > nResets, c.bReset);
        EXPECT_EQ(fresh.debugTexts.size() > unTexts, c.bReset);
        if (c.bReset) {
            EXPECT_EQ(fresh.debugTexts.back(), "[TRLS] ResetVideoStream");
        }
    }
}

TEST_F(PoseIntake, AJumpLogsTheFrameIdsAndAResetRequestToo) {
    session.intake.Intake(Current(106));
    session.intake.Intake(Current(100));
    EXPECT_TRUE(log.Contains("Reset video stream because frame ID was not what we expected. wgp "
                             "id (100) - last id (106) = diff: (-6)"));
    TRLTrackingRecord_t request = Current(101);
    request.usResetCounter = 4;
    const int nResets = session.nStreamResets;
    session.intake.Intake(request);
    EXPECT_EQ(session.nStreamResets, nResets + 1);
    EXPECT_TRUE(log.Contains("[wgpReset:4 != lastReset:0]"));
}

TEST_F(PoseIntake, TheHeadsetPoseReachesTheHostAsSent) {
    TRLTrackingRecord_t record = Current(100);
    record.headPose.position = {0.1f, 1.6f, -0.3f};
    // 30 degrees about y.
    record.headPose.orientation = {0.9659258f, 0, 0.2588190f, 0};
    record.headPose.velocity = {0, 0, 0};
    session.intake.Intake(record);
    ASSERT_EQ(HeadsetPoses(), 1);
    const vr::DriverPose_t& pose = session.host.poses[0];
    EXPECT_NEAR(pose.vPosition.v[0], 0.1, 1e-3);
    EXPECT_NEAR(pose.vPosition.v[1], 1.6, 1e-3);
    EXPECT_NEAR(pose.vPosition.v[2], -0.3, 1e-3);
    EXPECT_NEAR(pose.qRotation.w, 0.9659258, 1e-6);
    EXPECT_NEAR(pose.qRotation.y, 0.2588190, 1e-6);
    EXPECT_EQ(pose.vVelocity.v[0], 0);
    EXPECT_TRUE(pose.bPoseValid);
    EXPECT_TRUE(pose.bConnected);
    EXPECT_EQ(pose.qWorldFromDriverRotation.w, 1);
}

TEST_F(PoseIntake, TheHeadsetClockMapsToThePcClockAcrossTheWrap) {
    // The headset's clock runs 2^31 + 12345 microseconds ahead; the round trip is 10 ms.
    const uint32_t unAhead = 0x80000000u + 12345;
    const uint32_t unRoundTrip = 10000;
    session.nClock = static_cast<int32_t>(unRoundTrip / 2 - unAhead);
    TRLTrackingRecord_t record = TrackingRecord(100);
    record.unPeerClock = unRoundTrip / 2 + unAhead;
    record.unPoseTime = session.unNow + unAhead + 5000; // 5 ms ahead of now
    record.unFrameTime = session.unNow + unAhead + 7000;
    record.unSendTime = session.unNow + unAhead - 1000;
    session.intake.Intake(record);
    ASSERT_EQ(HeadsetPoses(), 1);
    EXPECT_NEAR(session.host.poses[0].timeOffset, 0.005, 1e-6);
    EXPECT_EQ(session.unPhaseReference, session.unNow + 7000);
    EXPECT_DOUBLE_EQ(session.statistics["sPingMS"], 10);
    // The timing rings: the send time on the PC's clock, and the arrival.
    const TRLTimingRingView_t sent = session.timingRings.Read(0);
    const TRLTimingRingView_t arrived = session.timingRings.Read(1);
    ASSERT_EQ(sent.unWritten, 1u);
    ASSERT_EQ(arrived.unWritten, 1u);
    EXPECT_EQ(sent.newestFirst[0].unKind, 0);
    EXPECT_EQ(sent.newestFirst[0].unTime, session.unNow - 1000);
    EXPECT_EQ(arrived.newestFirst[0].unKind, 5);
    EXPECT_EQ(arrived.newestFirst[0].unTime, session.unNow);
}

TEST_F(PoseIntake, CompensationDependsOnTheFeatureLevelAndHandTrackingHasNone) {
    session.CreateHandDevices();
    TRLTrackingRecord_t record = Current(100);
    session.intake.Intake(record);
    session.unFeatureLevel = 6;
    EXPECT_NEAR(session.intake.AssemblePose(0).timeOffset, 0, 1e-9);
    session.unFeatureLevel = 5;
    EXPECT_NEAR(session.intake.AssemblePose(0).timeOffset, -0.028, 1e-9);
    EXPECT_NEAR(session.intake.AssemblePose(1).timeOffset, -0.010, 1e-9);
    session.statistics["dHMDCompUS"] = 12000;
    EXPECT_NEAR(session.intake.AssemblePose(0).timeOffset, -0.012, 1e-9);

    TRLTrackingRecord_t hands = Current(101);
    hands.hands[1].unWantedKind = TRLControllerKind_HandTracking;
    session.DeliverTracking(hands);
    EXPECT_EQ(session.intake.AssemblePose(2).timeOffset, 0);
    session.bRemoteRunning = false;
    EXPECT_FALSE(session.intake.AssemblePose(1).bPoseValid);
    EXPECT_TRUE(session.intake.AssemblePose(0).bPoseValid);
}

TEST_F(PoseIntake, APoseFarFromNowIsNotPostedAndAConnectedEntryIsNotValid) {
    TRLTrackingRecord_t record = Current(100);
    record.unPoseTime = session.unNow - 250000;
    session.intake.Intake(record);
    EXPECT_EQ(HeadsetPoses(), 0);
    record = Current(101);
    record.headPose.unState = TRLPoseState_Connected;
    session.intake.Intake(record);
    ASSERT_EQ(HeadsetPoses(), 1);
    EXPECT_TRUE(session.host.poses[0].bConnected);
    EXPECT_FALSE(session.host.poses[0].bPoseValid);
}
