// The session's mended faults: a driver check that outlived the driver, hands left to a disabled
// hand tracker, values that waited for video, hand records read past their end, and frames too
// big to send after the first that got no key frame.

#include "sessionfixture.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using namespace support;

namespace {

TEST_F(DriverSession, CleanupStopsTheDriverCheckAndWaitsForIt) {
    ASSERT_TRUE(StartDriver());
    m_pComponents->pMaintenance->bMissingDrivers = true;
    ASSERT_TRUE(
        RunFramesUntil(nullptr, [&] { return m_pComponents->pMaintenance->bCheckRunning.load(); }));
    m_driver.Cleanup();
    EXPECT_TRUE(m_pComponents->pMaintenance->bCheckEnded);
}

TEST_F(DriverSession, EveryFrameTooBigToSendAsksTheEncoderForAKeyFrame) {
    ASSERT_TRUE(StartDriver());
    // The transport reports each one with the same code; the encoder's own window limits resets.
    for (int i = 0; i < 3; ++i)
        Server().HandleUnrecoverableError(-22);
    EXPECT_EQ(m_pComponents->pHeadset->encoder.nResets, 3);
}

TEST_F(DriverSession, HandTrackingTurnedOffGivesBothHandsBackToTheControllers) {
    ASSERT_TRUE(StartDriver());
    m_pComponents->pHeadset->bActivated = true;
    TRLDataLink& link = *Server().GetCurrentLink();
    Server().OnMessage(*TrackingRecord(10, 1, 1), link);
    for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
        ASSERT_EQ(m_driver.GetActiveHandKind(eHand), TRLHandDeviceKind_HandTracking);
        EXPECT_EQ(Hand(TRLHandDeviceKind_HandTracking, eHand).nTrackingInputs, 1);
        EXPECT_EQ(Hand(TRLHandDeviceKind_Controller, eHand).nDisconnected, 1);
    }

    m_settings.Set("driver_tethra", "enableHandTracking", false);
    Server().PushDriverSettings();
    // The headset goes on asking for hand tracking: the controllers keep the hands and stay live.
    Server().OnMessage(*TrackingRecord(10, 1, 1), link);
    for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
        SCOPED_TRACE(eHand);
        EXPECT_EQ(m_driver.GetActiveHandKind(eHand), TRLHandDeviceKind_Controller);
        EXPECT_EQ(m_driver.GetActiveHandDevice(eHand), &Hand(TRLHandDeviceKind_Controller, eHand));
        EXPECT_EQ(Hand(TRLHandDeviceKind_HandTracking, eHand).nDisconnected, 1);
        EXPECT_EQ(Hand(TRLHandDeviceKind_HandTracking, eHand).nTrackingInputs, 1);
        EXPECT_EQ(Hand(TRLHandDeviceKind_Controller, eHand).nTrackingInputs, 1);
    }
}

TEST_F(DriverSession, ValuesTravelBothWaysWithoutVideoOnceTheHeadsetIsActive) {
    constexpr ValueTransportID k_unToHeadset = 30, k_unToPc = 29;
    ASSERT_TRUE(StartDriver());
    m_pComponents->pHeadset->bActivated = true;
    auto pHeadset = ConnectHeadset();
    ASSERT_TRUE(pHeadset);
    pHeadset->Listen(k_unToHeadset);
    std::atomic<int> nHeardOnPc = 0;
    Server().Values().AddVariableListener(
        k_unToPc, [&](ValueTransportID, bool bReceived) { nHeardOnPc += bReceived; }, this);

    const std::vector<std::byte> bytes(300, std::byte{5});
    Server().Values().SetVariableEx(k_unToHeadset, bytes.data(), bytes.size(), false);
    pHeadset->Values().SetVariableEx(k_unToPc, bytes.data(), bytes.size(), false);
    // No frame is sent, so no status record carries values: only the frame hook moves them.
    ASSERT_TRUE(RunFramesUntil(
        pHeadset.get(), [&] { return pHeadset->Heard(k_unToHeadset) == 1 && nHeardOnPc == 1; }));
}

TEST_F(DriverSession, HandRecordsTooShortToNameTheirHandAreDropped) {
    ASSERT_TRUE(StartDriver());
    TRLDataLink& link = *Server().GetCurrentLink();
    const struct {
        uint16_t usLength;
        uint8_t unHandByte;
        int nLeft, nRight;
    } k_cases[] = {
        {0, 0, 0, 0},
        {TRLServer::k_unHandRecordHandOffset - sizeof(TRLRecordHeader_t), 1, 0, 0},
        {TRLServer::k_unHandRecordHandOffset - sizeof(TRLRecordHeader_t) + 1, 1, 0, 1},
        {315 - sizeof(TRLRecordHeader_t), 0x02, 1, 1},
    };
    for (const auto& c : k_cases) {
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_Session, TRLServer::RecordType_HandRecord, 0, c.usLength);
        if (c.usLength + sizeof(TRLRecordHeader_t) > TRLServer::k_unHandRecordHandOffset)
            reinterpret_cast<uint8_t*>(pRecord.get())[TRLServer::k_unHandRecordHandOffset] =
                c.unHandByte;
        Server().OnMessage(*pRecord, link);
        SCOPED_TRACE(c.usLength);
        EXPECT_EQ(Hand(TRLHandDeviceKind_Controller, TRLHand_Left).nHandRecords, c.nLeft);
        EXPECT_EQ(Hand(TRLHandDeviceKind_Controller, TRLHand_Right).nHandRecords, c.nRight);
    }
}

} // namespace
