/*
 * Checks how the speeds measured at each start of the compositor are averaged, kept in the
 * settings and turned into a render scale. No object carries over between starts: a history is
 * built from the settings, takes one speed and saves, and the next one reads back what it left.
 * The tests therefore look at the stored keys and the log as well as at the returned values.
 */
#include "scenemixer/output/gpuspeed.h"

#include "compositorprocess.h"
#include "gpu/device.h"
#include "scenemixer/output/gpuspeedhistory.h"

#include <gmock/gmock.h>

namespace {

class GpuSpeed : public CompositorProcess {
protected:
    void SetUp() override { Connect(); }

    static int32_t Stored(const char* pchKey) {
        return vr::VRSettings()->GetInt32(k_pchGpuSpeedSection, pchKey);
    }

    /// One start of the compositor that measures this speed.
    static int32_t Start(int32_t nSpeed, const GpuIdentity_t& gpu = {"card", "1.0"}) {
        CGpuSpeedHistory history(*vr::VRSettings(), gpu);
        history.Add(nSpeed);
        // A speed of 0 is not kept, so a first start with 0 leaves nothing to average.
        return history.IsEmpty() ? 0 : history.AverageAndSave();
    }
};

TEST_F(GpuSpeed, TheAverageDropsOutliersAndOldResults) {
    // Up to five speeds give a plain mean: 9000 and 100 make 4550, and a 0 changes nothing. From
    // the sixth on, the highest and the lowest are left out: after 500, the speeds 200 to 500 give
    // 1400 / 4 = 350. The last start pushes out the oldest, 9000; of the 100 to 1000 that remain,
    // 200 to 900 still average 550.
    const std::pair<int32_t, int32_t> k_speedsAndAverages[] = {
        {0, 0},     {9000, 9000}, {100, 4550}, {0, 4550},  {200, 3100}, {300, 2400}, {400, 2000},
        {500, 350}, {600, 400},   {700, 450},  {800, 500}, {900, 550},  {1000, 550}};
    for (const auto& [nSpeed, nAverage] : k_speedsAndAverages)
        EXPECT_EQ(Start(nSpeed), nAverage) << "after " << nSpeed;

    EXPECT_EQ(Stored("gpuSpeedCount"), 10);
    EXPECT_EQ(Stored("gpuSpeed0"), 100);
    EXPECT_EQ(CGpuSpeedHistory(*vr::VRSettings(), {"card", "1.0"}).GetThreshold(), 900);
}

TEST_F(GpuSpeed, AnotherDriverOrFormatStartsAfresh) {
    Start(100);
    Start(200);
    // Had the other driver's 100 and 200 counted, this would be 1200 / 3 = 400.
    EXPECT_EQ(Start(900, {"card", "2.0"}), 900);
    EXPECT_TRUE(m_log.Contains("due to GPU change. Was \"card\" driver \"1.0\""));
    EXPECT_EQ(Stored("gpuSpeed1"), 0);

    vr::VRSettings()->SetInt32(k_pchGpuSpeedSection, "gpuSpeedVersion", 1);
    EXPECT_EQ(Start(300, {"card", "2.0"}), 300);
    EXPECT_TRUE(m_log.Contains("Was v1, is now v2"));
}

TEST_F(GpuSpeed, ASoftwareGpuTakesItsKeptSpeedAndSetsTheRenderSize) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    if (!pDevice->GetAdapter().bSoftware)
        GTEST_SKIP() << "A GPU is measured at every start";
    CGpuSpeed speed;
    speed.MeasureGpuMegaPixelsPerSecond(*pDevice);
    speed.UpdateRecommendedRenderTargetScale(1 / 90.0f, m_state);
    EXPECT_FALSE(m_log.Contains("Resetting GPU data")) << "The fixture's seed is for this GPU";
    EXPECT_TRUE(m_log.Contains("its kept speed is taken"));
    EXPECT_FALSE(m_log.Contains("MeasureGpuMegaPixelsPerSecond("));
    EXPECT_EQ(Stored("gpuSpeedCount"), 1);
    EXPECT_EQ(speed.GetMegaPixelsPerSecond(), Stored("gpuSpeed0"));

    // Two eyes of 640 x 720 at 90 Hz, less the hidden corners.
    const vr::GpuSpeedResults_t results = m_state.Lock()->gpuSpeed;
    // 1280 x 720 x 90 is 82.944 million pixels a second, so the upper bound fails if the hidden
    // corners are counted.
    EXPECT_THAT(results.flHeadsetMegapixelsPerSecond,
                testing::AllOf(testing::Gt(60), testing::Lt(82.9f)));
    EXPECT_EQ(results.flGpuMegapixelsPerSecond, Stored("gpuSpeedHorsepower"));
    EXPECT_GE(vr::VRSettings()->GetFloat(k_pchGpuSpeedSection, "gpuSpeedRenderTargetScale"), 0.98f);
}

/// On a machine whose GPU has no kept speed yet.
class FirstGpuSpeed : public GpuSpeed {
protected:
    void SetUp() override {
        // Zeroed before the base connects, so that the compositor's side starts without a kept
        // speed.
        SetSetting(k_pchGpuSpeedSection, "gpuSpeedCount", 0);
        GpuSpeed::SetUp();
    }
};

TEST_F(FirstGpuSpeed, IsMeasuredAndKeptForTheNextStart) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    const bool bSoftware = pDevice->GetAdapter().bSoftware;
    CGpuSpeed first;
    first.MeasureGpuMegaPixelsPerSecond(*pDevice);
    // A software GPU is measured once, a GPU up to 20 times.
    EXPECT_TRUE(m_log.Contains(bSoftware ? "MeasureGpuMegaPixelsPerSecond(1): Returning"
                                         : "MeasureGpuMegaPixelsPerSecond(20): Returning"));
    EXPECT_EQ(Stored("gpuSpeedCount"), 1);
    EXPECT_GT(first.GetMegaPixelsPerSecond(), 0);

    CGpuSpeed next;
    next.MeasureGpuMegaPixelsPerSecond(*pDevice);
    // A software GPU reuses its one result, while a real one is measured again and adds a second.
    EXPECT_EQ(Stored("gpuSpeedCount"), bSoftware ? 1 : 2);
    if (bSoftware) {
        EXPECT_TRUE(m_log.Contains("its kept speed is taken"));
        EXPECT_EQ(next.GetMegaPixelsPerSecond(), first.GetMegaPixelsPerSecond());
    }
}

TEST(RenderTargetScale, FollowsTheRatioOfTheRatesWithinLimits) {
    // The ratio 1.234 is recommended as 1.24 but kept exact as the maximum. The recommendation
    // stops at 1.5 and the maximum at 2.25, and 100 / 764, about 0.13, is raised to 0.5. A headset
    // rate of 0 gives 1 instead of a division by zero, and so does a GPU rate as low as 10.
    const struct {
        int32_t nGpu;
        float flHeadset, flRecommended, flMaximum;
    } k_cases[] = {
        {10, 80, 1.0f, 1.0f},     {100, 764, 0.5f, 0.5f},    {1234, 1000, 1.24f, 1.234f},
        {1800, 1000, 1.5f, 1.8f}, {3000, 1000, 1.5f, 2.25f}, {500, 0, 1.0f, 1.0f},
    };
    for (const auto& c : k_cases) {
        const auto scale = RenderTargetScale_t::Compute(c.nGpu, c.flHeadset);
        EXPECT_FLOAT_EQ(scale.flRecommended, c.flRecommended) << c.nGpu << " " << c.flHeadset;
        EXPECT_FLOAT_EQ(scale.flMaximum, c.flMaximum) << c.nGpu << " " << c.flHeadset;
    }
}

} // namespace
