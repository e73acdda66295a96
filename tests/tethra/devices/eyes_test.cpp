#include "devicetestkit.h"
#include "oscread.h"

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "support/waitfor.h"

#include "os/udpsocket.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using osctest::FloatIn;
using osctest::IntIn;

class EyeTracking : public devicetest::DeviceTest {
protected:
    EyeTracking() {
        m_receiver.emplace(std::move(*os::CUdpSocket::CreateBlocking()));
        EXPECT_TRUE(m_receiver->Bind({.unHost = 0x7f000001, .usPort = 0}));
        EXPECT_TRUE(m_receiver->SetReceiveTimeout(std::chrono::milliseconds(200)));
        m_usPort = m_receiver->LocalAddress()->usPort;
        session.settings.Set("driver_tethra", "useOSC", true);
        session.settings.Set("driver_tethra", "shareEyeTrackingData", true);
        session.settings.Set("driver_tethra", "OSCOutPort", int32_t{m_usPort});
        session.CreateHandDevices();
        headset = std::make_unique<TRLHMDDriver>(session);
        Receive(VTE_STATIC_PROPS_HMD, devicetest::Description("PICO 4 Pro", "P-1"));
        EXPECT_EQ(headset->Activate(0), vr::VRInitError_None);
    }

    static TRLEyeExpressionRecord_t Gaze(float flX, float flY, float flZ, uint8_t unVersion) {
        TRLEyeExpressionRecord_t record{};
        record.gaze = {flX, flY, flZ};
        record.unEyeValid = 1;
        record.unVersion = unVersion;
        record.unFaceState = 2;
        record.weights[12] = 0.9f; // EyesClosedL
        record.weights[13] = 0.2f;
        return record;
    }

    /// The next datagram, or an empty one after the receive time-out.
    std::vector<std::byte> NextDatagram() {
        std::vector<std::byte> buffer(TRLOscBundleCapacity);
        os::UdpAddress_t sender{};
        os::CResult<size_t> size = m_receiver->ReceiveFrom(buffer, sender);
        buffer.resize(size ? *size : 0);
        return buffer;
    }

    static constexpr size_t TRLOscBundleCapacity = 16384;
    std::unique_ptr<TRLHMDDriver> headset;
    std::optional<os::CUdpSocket> m_receiver;
    uint16_t m_usPort = 0;
};

} // namespace

TEST_F(EyeTracking, AGazeReachesTheEyeComponentAndTheOscReceiver) {
    headset->OnEyeTrackingRecord(Gaze(1, 0, -1, 63));
    const auto* pEye = Component(0, "/eyetracking");
    ASSERT_NE(pEye, nullptr);
    EXPECT_TRUE(pEye->eye.bValid);
    EXPECT_EQ(pEye->eye.vGazeTarget.v[0], 1);
    EXPECT_EQ(pEye->eye.vGazeTarget.v[2], -1);

    const std::vector<std::byte> bundle = NextDatagram();
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(std::memcmp(bundle.data(), "#bundle", 8), 0);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/LeftEyeX").value_or(-9), 1.0f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/RightEyeY").value_or(-9), 0.0f);
    // The lid block of each eye: the left one is 0.9 closed, the right one 0.2.
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/LeftEyeLid").value_or(-9), 0.9f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/RightEyeLid").value_or(-9), 0.2f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/LeftEyeLidExpandedSqueeze").value_or(-9),
                    0.0f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/RightEyeLidExpandedSqueeze").value_or(-9),
                    0.8f);
    EXPECT_EQ(IntIn(bundle, "/avatar/parameters/LeftEyeSqueezeToggle"), 1);
    EXPECT_EQ(IntIn(bundle, "/avatar/parameters/RightEyeSqueezeToggle"), 0);
    EXPECT_EQ(IntIn(bundle, "/avatar/parameters/LeftEyeWidenToggle"), 1);
    EXPECT_EQ(IntIn(bundle, "/avatar/parameters/RightEyeWidenToggle"), 1);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/tracking/eye/EyesClosedAmount").value_or(-9), 0.2f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/tracking/eye/CenterVecFull").value_or(-9), 1.0f);
}

TEST_F(EyeTracking, Version62SendsNoLidBlockAndNoFaceBundles) {
    session.settings.Set("driver_tethra", "useOSCFace", true);
    headset->EyeOutput().Initialize(true);
    headset->OnEyeTrackingRecord(Gaze(0, 0, -1, 62));
    const std::vector<std::byte> bundle = NextDatagram();
    ASSERT_FALSE(bundle.empty());
    EXPECT_FALSE(FloatIn(bundle, "/avatar/parameters/LeftEyeLid"));
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/tracking/eye/EyesClosedAmount").value_or(-9), 0.0f);
    EXPECT_FLOAT_EQ(FloatIn(bundle, "/avatar/parameters/LeftEyeX").value_or(-9), 0.0f);
    EXPECT_TRUE(NextDatagram().empty());
}

TEST_F(EyeTracking, FaceWeightsGoInFourBundles) {
    session.settings.Set("driver_tethra", "useOSCFace", true);
    session.settings.Set("driver_tethra", "shareEyeTrackingData", false);
    headset->UpdateStreamFormat();
    headset->EyeOutput().Initialize(true);
    TRLEyeExpressionRecord_t record = Gaze(0, 0, -1, 63);
    record.weights[69] = 0.4f;
    record.flLowerFaceConfidence = 0.7f;
    headset->OnEyeTrackingRecord(record);
    std::vector<std::vector<std::byte>> bundles;
    for (std::vector<std::byte> bundle = NextDatagram(); !bundle.empty(); bundle = NextDatagram())
        bundles.push_back(bundle);
    ASSERT_EQ(bundles.size(), 4u);
    EXPECT_FLOAT_EQ(FloatIn(bundles[0], "/kv/xrfb/facec/LowerFace").value_or(-9), 0.7f);
    EXPECT_TRUE(FloatIn(bundles[1], "/kv/xrfb/facew/EyesLookUpR"));
    EXPECT_FLOAT_EQ(FloatIn(bundles[3], "/kv/xrfb/facew/ToungeRetreat").value_or(-9), 0.4f);
    EXPECT_FLOAT_EQ(FloatIn(bundles[3], "/kv/xrfb/facew/TongueRetreat").value_or(-9), 0.4f);
    // Without shared eye data the component gets the default.
    EXPECT_FALSE(Component(0, "/eyetracking")->eye.bValid);
}

TEST_F(EyeTracking, EyeBundlesLeaveAtMostOncePer5Milliseconds) {
    const int64_t nStart = os::GetTicks();
    for (int nRecord = 0; nRecord < 200; ++nRecord)
        headset->OnEyeTrackingRecord(Gaze(1, 0, -1, 63));
    const int64_t nElapsed = os::GetTicks() - nStart;
    int nBundles = 0;
    while (!NextDatagram().empty())
        ++nBundles;
    EXPECT_GE(nBundles, 1);
    EXPECT_LE(nBundles, nElapsed / TRLEyeOutput::k_nMinSendIntervalNs + 1);
}

TEST_F(EyeTracking, ARecordWithoutValidEyesChangesNothing) {
    TRLEyeExpressionRecord_t record = Gaze(1, 0, -1, 63);
    record.unEyeValid = 0;
    headset->OnEyeTrackingRecord(record);
    EXPECT_EQ(Component(0, "/eyetracking")->nUpdates, 0);
    EXPECT_TRUE(NextDatagram().empty());
}
