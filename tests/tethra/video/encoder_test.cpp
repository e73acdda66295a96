#include "tethra/driver_tethra/video/videoenc.h"

#include "tethra/devices/devicetestkit.h"

#include <gtest/gtest.h>

namespace {

/// The base encoder with a maker that only records the sizes it is given.
class CRecordingEncoder final : public videoenc {
public:
    using videoenc::videoenc;

    EVendor GetVendor() override { return Vendor_Other; }
    bool Supports10Bit() override { return false; }
    int32_t GetFoveatedLayout() override { return TRLLayout_FourTilesInAColumn; }
    void Resize(int32_t nWidth, int32_t nHeight) override { resized = {nWidth, nHeight}; }

    std::pair<int32_t, int32_t> resized;
    bool bOpens = true;

protected:
    bool InitVendorSpecific(int32_t, gpu::IDevice*, gpu::IContext*) override { return bOpens; }
};

class CHeadset final : public ITRLEncoderHeadset {
public:
    explicit CHeadset(fakes::CDeviceSession& session) : m_session(session) {}
    vr::IVRSettings& Settings() override { return m_session.Settings(); }
    vr::IVRPaths* Paths() override { return &m_session.Paths(); }
    float TestedBandwidth() const override { return flTested; }
    float DisplayFrequency() const override { return 90; }
    bool Allows10Bit() const override { return false; }

    float flTested = 0;

private:
    fakes::CDeviceSession& m_session;
};

class Encoder : public devicetest::DeviceTest {
protected:
    CHeadset m_headset{session};
    CRecordingEncoder m_encoder{m_headset};
};

TEST_F(Encoder, TilesBecomeFramesWithinTheLayoutsLimits) {
    struct Case_t {
        int32_t nMode;
        int32_t nTile;
        std::pair<int32_t, int32_t> frame;
        int32_t nTileAfter;
    };
    const Case_t k_cases[] = {
        {TRLLayout_FourTilesInAColumn, 2000, {2000, 8000}, 2000},
        {TRLLayout_TwoEyes, 3600, {3200, 6400}, 3200},
        {TRLLayout_FourTilesInAGrid, 1000, {2000, 2000}, 1000},
        {TRLLayout_FourTilesInAColumn, 4000, {3200, 12800}, 3200},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.nTile);
        m_encoder.SetLayoutMode(test.nMode);
        m_encoder.ApplyLayoutLimits();
        int32_t nWidth = test.nTile, nHeight = test.nTile;
        m_encoder.SetEncodeSize(nWidth, nHeight);
        EXPECT_EQ(m_encoder.resized, test.frame);
        EXPECT_EQ(nWidth, test.nTileAfter);
    }
    EXPECT_EQ(m_encoder.GetSliceCount(), 4);
}

TEST_F(Encoder, InitializingLoadsTheBandwidthSettings) {
    m_headset.flTested = 150;
    session.settings.Set("driver_tethra", "foveationMode", 1);
    session.settings.Set("driver_tethra", "automaticBandwidth", true);
    EXPECT_TRUE(m_encoder.Initialize(0, nullptr, nullptr));
    EXPECT_FLOAT_EQ(m_encoder.GetEstimatedBandwidth(), 150);
    EXPECT_FLOAT_EQ(m_encoder.GetQualitySharpeningThreshold(), 100);
    EXPECT_EQ(m_encoder.GetPreferredLayoutMode(), TRLLayout_TwoEyes);

    // Automatic bandwidth was on: the estimate is kept for the next session.
    session.settings.Set("driver_tethra", "automaticBandwidth", false);
    session.settings.Set("driver_tethra", "targetBandwidth", 80.0f);
    session.settings.Set("driver_tethra", "foveationMode", 2);
    session.settings.Set("driver_tethra", "qualitySharpeningThresholdMbit", 60.0f);
    m_encoder.LoadBandwidthSettings();
    EXPECT_FLOAT_EQ(
        m_paths.Get<float>(vr::k_ulRootPathContainer, "/driver_tethra/network_tested_bandwidth"),
        150);
    EXPECT_FALSE(m_encoder.IsAutomaticBandwidth());
    EXPECT_FLOAT_EQ(m_encoder.GetTargetBandwidth(), 80);
    EXPECT_FLOAT_EQ(m_encoder.GetEstimatedBandwidth(), 80);
    EXPECT_FLOAT_EQ(m_encoder.GetQualitySharpeningThreshold(), 60);
    EXPECT_EQ(m_encoder.GetPreferredLayoutMode(), TRLLayout_FourTilesInAColumn);

    m_encoder.bOpens = false;
    EXPECT_FALSE(m_encoder.Initialize(0, nullptr, nullptr));
}

TEST_F(Encoder, ResetsArePendingUntilTheStreamRuns) {
    // A new encoder counts as being reset until its first frame: requests change nothing.
    m_encoder.ResetVideoStream(1);
    EXPECT_EQ(m_encoder.GetPendingReset(), videoenc::k_nPendingAtStart);
    EXPECT_TRUE(log.Contains("Warning: Skipping ResetVideoStream because we have one pending.") ||
                log.Contains("Attemping a severe reset."));
}

} // namespace
