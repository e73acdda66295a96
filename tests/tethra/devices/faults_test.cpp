#include "devicetestkit.h"

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using devicetest::Description;

class DeviceFaults : public devicetest::DeviceTest {
protected:
    DeviceFaults() { session.CreateHandDevices(); }
};

} // namespace

TEST(DeviceRecordFaults, HandAndEyeRecordsCutShortAreRefused) {
    std::vector<std::byte> bytes(400, std::byte{0x7f});
    for (size_t unSize : {0, 8, 256, 258, 314})
        EXPECT_FALSE(TRLReadDeviceRecord<TRLHandRecord_t>(std::span(bytes).first(unSize)))
            << unSize;
    for (size_t unSize : {0, 8, 21, 33, 312})
        EXPECT_FALSE(TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(std::span(bytes).first(unSize)))
            << unSize;
    EXPECT_TRUE(TRLReadDeviceRecord<TRLHandRecord_t>(std::span(bytes).first(315)));
    EXPECT_TRUE(TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(std::span(bytes).first(313)));
    EXPECT_FALSE(TRLReadTrackingRecord(std::span(bytes).first(367)));
}

TEST_F(DeviceFaults, AFrameTimeOfZeroIsRefusedAndTheOldPeriodKept) {
    TRLHMDDriver headset(session);
    ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{11111});
    ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{0});
    EXPECT_EQ(session.unFramePeriod, 11111u);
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
    session.Receive(VTE_STRING_VERSION_NUMBER, sVersion.data(), sVersion.size());
    EXPECT_EQ(m_paths.GetString(vr::k_ulRootPathContainer, "/driver_tethra/client_version"), "1.2");
    std::vector<std::byte> description = Description("Oculus Quest2", "S");
    std::memset(description.data() + offsetof(TRLStaticProps, modelNumber), 'x', 128);
    Receive(VTE_STATIC_PROPS_HMD, description);
    EXPECT_EQ(headset.ModelNumber(), std::string(127, 'x'));
}
