/*
 * Feeds the drivers input that is damaged or unusual and checks that it is refused, or read within
 * bounds, without disturbing what was there before. Some tests call the record readers directly on
 * raw bytes; the others send values and records through the fake session and then look at the
 * devices and the input components. Values come before activation, because a device is described
 * before it is activated.
 */
#include "devicetestkit.h"

#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using devicetest::Description;

class DeviceFaults : public devicetest::DeviceTest {
protected:
    // The hand devices exist before any test body runs, so they are there when the first value
    // arrives.
    DeviceFaults() { session.CreateHandDevices(); }
};

} // namespace

TEST(DeviceRecordFaults, HandAndEyeRecordsCutShortAreRefused) {
    // The same non-zero bytes serve every length, so a result that changes between 314 and 315 can
    // only come from the length.
    std::vector<std::byte> bytes(400, std::byte{0x7f});
    for (size_t unSize : {0, 8, 256, 258, 314})
        EXPECT_FALSE(TRLReadDeviceRecord<TRLHandRecord_t>(std::span(bytes).first(unSize)))
            << unSize;
    for (size_t unSize : {0, 8, 21, 33, 312})
        EXPECT_FALSE(TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(std::span(bytes).first(unSize)))
            << unSize;
    // The shortest accepted lengths, one byte more than the longest refused above: 315 for a hand
    // record and 313 for an eye record.
    EXPECT_TRUE(TRLReadDeviceRecord<TRLHandRecord_t>(std::span(bytes).first(315)));
    EXPECT_TRUE(TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(std::span(bytes).first(313)));
    EXPECT_FALSE(TRLReadTrackingRecord(std::span(bytes).first(367)));
}

TEST_F(DeviceFaults, AFrameTimeOfZeroIsRefusedAndTheOldPeriodKept) {
    TRLHMDDriver headset(session);
    // A good period comes first, so that keeping it can be told from never having had one.
    ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{11111});
    ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{0});
    EXPECT_EQ(session.unFramePeriod, 11111u);
    // 1'000'000 / 11111 is about 90 Hz. Had the zero been stored, this division would give
    // infinity, which the next check rules out.
    EXPECT_FLOAT_EQ(headset.DisplayFrequency(), 1'000'000.0f / 11111);
    EXPECT_TRUE(std::isfinite(headset.DisplayFrequency()));
}

TEST_F(DeviceFaults, AControllersPoseIsItsHandsWhateverItsDeviceIndex) {
    // The left controller as device 4: its pose is hand 0's, slot 1.
    Receive(VTE_STATIC_PROPS_LEFT, Description("PICO 4 (Left Controller)", "L", "pico_controller"));
    Receive(VTE_STATIC_PROPS_RIGHT,
            Description("PICO 4 (Right Controller)", "R", "pico_controller"));
    ASSERT_EQ(session.controllers[0]->Activate(4), vr::VRInitError_None);
    ASSERT_EQ(session.controllers[1]->Activate(2), vr::VRInitError_None);
    TRLTrackingRecord_t record = devicetest::TrackingRecord(1);
    // Dates the pose at the session's present, so its age is zero when GetPose assembles it.
    record.unPoseTime = session.unNow;
    record.handPoses[0].position = {-0.2f, 1, 0};
    record.handPoses[1].position = {0.2f, 1, 0};
    session.DeliverTracking(record);
    EXPECT_FLOAT_EQ(session.controllers[0]->GetPose().vPosition.v[0], -0.2f);
    EXPECT_FLOAT_EQ(session.controllers[1]->GetPose().vPosition.v[0], 0.2f);
    EXPECT_TRUE(session.controllers[0]->GetPose().bPoseValid);
}

TEST_F(DeviceFaults, TextsWithoutTheirTerminatorAreRead) {
    TRLHMDDriver headset(session);
    const std::string sVersion = "a;b;1.2";
    // The size is that of the eight characters without the closing null. Of the three parts
    // between semicolons the last, "1.2", is the client version.
    session.Receive(VTE_STRING_VERSION_NUMBER, sVersion.data(), sVersion.size());
    EXPECT_EQ(m_paths.GetString(vr::k_ulRootPathContainer, "/driver_tethra/client_version"), "1.2");
    std::vector<std::byte> description = Description("Oculus Quest2", "S");
    // Overwrites 128 bytes from the start of the model number, so no terminator is left there. The
    // name read back has 127 characters, as the last byte gives way to the terminator.
    std::memset(description.data() + offsetof(TRLStaticProps, modelNumber), 'x', 128);
    Receive(VTE_STATIC_PROPS_HMD, description);
    EXPECT_EQ(headset.ModelNumber(), std::string(127, 'x'));
}

TEST_F(DeviceFaults, RecordsCutShortReachNoDevice) {
    TRLHMDDriver headset(session);
    Receive(VTE_STATIC_PROPS_HMD, Description("PICO 4 Pro", "P"));
    ASSERT_EQ(headset.Activate(0), vr::VRInitError_None);
    Receive(VTE_STATIC_PROPS_LEFT, Description("Tethra Hand Tracker (Left Hand)", "HL",
                                               "trl_hand_interaction_augmented", 1));
    ASSERT_EQ(session.handTrackers[0]->Activate(3), vr::VRInitError_None);

    // Each record as the session hands it on: header and payload, the payload one byte short.
    const auto Short = [](uint8_t unType, size_t unWhole) {
        // With an eye record of 313 bytes the payload is 313 - 8 - 1 = 304, which with the 8 byte
        // header makes the 312 in the log message below.
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_Session, unType, 0, static_cast<uint16_t>(unWhole - 8 - 1));
        // All bits set, so that a device that did read the payload would find input in it, not an
        // idle state.
        std::memset(pRecord->payload, 0xff, unWhole - 8 - 1);
        return pRecord;
    };
    ITRLHandDevice& tracker = *session.handTrackers[0];
    tracker.OnHandRecord(*Short(TRLRecordType_Hand, sizeof(TRLHandRecord_t)));
    ITRLHeadsetDevice& device = headset;
    device.OnDeviceRecord(*Short(TRLRecordType_EyeExpression, sizeof(TRLEyeExpressionRecord_t)));
    device.OnTrackingRecord(*Short(TRLRecordType_Tracking, sizeof(TRLTrackingRecord_t)));
    // The components exist since activation, so a count of zero means that nothing was written to
    // them.
    EXPECT_EQ(Component(3, "/input/skeleton/left")->nSkeletonUpdates, 0);
    EXPECT_EQ(Component(0, "/eyetracking")->nUpdates, 0);
    EXPECT_EQ(Component(0, "/input/system/click")->nUpdates, 0);
    EXPECT_TRUE(log.Contains("eye record of 312 bytes is too short"));
}
