/*
 * Drives the headset's direct mode with a recording graphics surface, an encoder under the test's
 * control and a fake session. A frame goes through SubmitLayer, Present, which draws the layers,
 * and PostPresent, which hands the result to the encoder or skips it; tests follow that order and
 * then compare what the fakes have kept. Time stands still unless a test moves the session's
 * clock. The last tests leave frames aside and check how settings become the stream's width and
 * the encoder's recovery rate.
 */
#include "devicetestkit.h"

#include "tethra/devices/fakes/fakeframestatshost.h"
#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/session/itrlframestatshost.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlstatstable.h"
#include "tethra/driver_tethra/video/itrlframeencoder.h"
#include "tethra/driver_tethra/video/trlswaptexturesets.h"

#include "tandril/propertyaccessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

/// What the headset asked of its graphics side, in order.
class CRecordingSurface final : public ITRLEncodeSurface {
public:
    // Only the sync, clear and target calls go into this list. Drawn layers are kept apart, so a
    // test can check either without the other.
    void AcquireSync(vr::SharedTextureHandle_t) override { calls.push_back("AcquireSync"); }
    void ReleaseSync() override { calls.push_back("ReleaseSync"); }
    bool IsGpuBehind() override { return bGpuBehind; }
    void GetTextureSize(const TRLSwapTextureEntry_t&, uint32_t& unWidth,
                        uint32_t& unHeight) override {
        // Every texture has this one size, from which the expected regions and windows are worked
        // out.
        unWidth = 1000;
        unHeight = 800;
    }
    bool RenderLayer(uint32_t unLayer, bool bPrimary,
                     const TRLSwapTextureEntry_t* const (&)[4]) override {
        layers.emplace_back(unLayer, bPrimary);
        return true;
    }
    void ClearRenderState() override { calls.push_back("ClearRenderState"); }
    // No real texture is needed, as the fake encoder ignores the one it is given.
    gpu::ITexture* GetEncodeTexture() override { return nullptr; }
    void UpdateEncodeTarget() override { calls.push_back("UpdateEncodeTarget"); }
    void SetShaderVariant(int32_t) override {}
    void CreateEncodeTextures() override {}
    int32_t PeriodicGpuTask() override { return 0; }

    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, bool>> layers;
    bool bGpuBehind = false;
};

/// An encoder whose queue and throttle the test sets; it keeps the frames' descriptions.
class CQueueEncoder final : public ITRLFrameEncoder {
public:
    bool Supports10Bit() override { return false; }
    EVendor GetVendor() override { return Vendor_Other; }
    uint32_t MaxEncodeWidth() override { return 0; }
    void ResetVideoStream(int) override {}
    void SetTestedBandwidth(float) override {}
    void SetThrottleRecoveryRate(float flRate) override { flRecoveryRate = flRate; }
    bool Initialize(int32_t, gpu::IDevice*, gpu::IContext*) override { return true; }
    void SetEncodeSize(int32_t&, int32_t&) override {}
    void SubmitFrame(gpu::ITexture*, const TRLFrameDescription_t& description, int32_t) override {
        // The description is only lent for the call, so a copy is kept.
        submitted.push_back(description);
    }
    bool UpdateThrottle() override { return bThrottled; }
    int32_t GetFramesInFlight() override { return nInFlight; }
    bool GetNotices(std::vector<std::string>&) override { return false; }
    int32_t GetFoveatedLayout() override { return 0; }
    void Resize(int32_t, int32_t) override {}
    void UpdateBandwidth() override {}
    // This size and the height below must turn up again in each submitted frame's description.
    int32_t GetFrameWidth() const override { return 1024; }
    int32_t GetFrameHeight() const override { return 4096; }
    int32_t GetPreferredLayoutMode() const override { return 0; }

    int32_t nInFlight = 0;
    bool bThrottled = false;
    // Empty until the driver sets a rate, which tells a call that never came from one with some
    // value.
    std::optional<float> flRecoveryRate;
    std::vector<TRLFrameDescription_t> submitted;
};

// The real driver with its encoder replaced. Both ways in which the driver reaches an encoder lead
// to the same fake, so its queue and throttle act on every path. The using declarations let the
// tests call two of the driver's members directly.
class CDirectHeadset final : public TRLHMDDriver {
public:
    CDirectHeadset(ITRLDeviceSession& session, ITRLEncodeSurface& surface, CQueueEncoder& encoder)
        : TRLHMDDriver(session), m_encoder(encoder) {
        SetEncodeSurface(&surface);
    }
    ITRLFrameEncoder* FrameEncoder() override { return &m_encoder; }
    void WithHeadsetEncoder(const std::function<void(ITRLHeadsetEncoder&)>& use) override {
        // Runs the function at once, on the caller's thread.
        use(m_encoder);
    }
    using TRLHMDDriver::AddSwapTexture;
    using TRLHMDDriver::ApplyEncodeWidthLimits;

private:
    CQueueEncoder& m_encoder;
};

class DirectMode : public devicetest::DeviceTest {
protected:
    void SetUp() override {
        headset = std::make_unique<CDirectHeadset>(session, surface, encoder);
        // The pairs 11, 12 and 21, 22 serve as left and right eyes of two layers. A handle that is
        // not in this list, such as 99, is unknown to the headset.
        for (uint64_t ulHandle : {11u, 12u, 21u, 22u})
            headset->AddSwapTexture(ulHandle, entry);
    }

    // An eye that uses its whole texture, with a symmetrical projection and a head pose that is
    // only shifted along x. The shift marks the layer, so a test can tell whose pose was sent.
    static vr::DriverDirectEye_t Eye(vr::SharedTextureHandle_t ulTexture, float flPoseX = 0) {
        vr::DriverDirectEye_t eye{};
        eye.ulColorTexture = ulTexture;
        eye.bounds = {0, 0, 1, 1};
        eye.matProjection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -0.1f}, {0, 0, -1, 0}}};
        eye.xfHeadPose = {{{1, 0, 0, flPoseX}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        return eye;
    }
    void SubmitLayers(std::initializer_list<std::pair<uint64_t, uint64_t>> layers) {
        // Starts again at 1 with each call, so the first layer has x = 1, the second x = 2 and so
        // on.
        float flPoseX = 1;
        for (const auto& [ulLeft, ulRight] : layers) {
            const vr::DriverDirectEye_t eyes[2] = {Eye(ulLeft, flPoseX), Eye(ulRight, flPoseX)};
            headset->SubmitLayer(eyes);
            ++flPoseX;
        }
    }
    vr::DriverDirectFrameTiming_t Timing() {
        // The struct states its own size first. The nines are there to be overwritten, so a
        // counter that the driver fails to fill in does not pass for a zero.
        vr::DriverDirectFrameTiming_t timing{sizeof(timing), 9, 9, 9, 9};
        headset->GetFrameTiming(&timing);
        return timing;
    }

    CRecordingSurface surface;
    CQueueEncoder encoder;
    TRLSwapTextureEntry_t entry;
    // Declared last and so destroyed first, while the surface and the encoder it refers to still
    // exist.
    std::unique_ptr<CDirectHeadset> headset;
};

} // namespace

TEST_F(DirectMode, AFrameDrawsItsFirstFourLayersAndTheDashboardMakesTheSecondPrimary) {
    m_paths.Set(vr::k_ulRootPathContainer, "/dashboard/visible", true);
    // Five layers are submitted; the fifth must be left out and not replace an earlier one.
    SubmitLayers({{11, 12}, {21, 22}, {11, 12}, {21, 22}, {11, 12}});
    headset->Present(0);
    EXPECT_EQ(session.statistics["nLayerCount"], 4);
    EXPECT_EQ(session.statistics["nPrimaryLayer"], 1);
    EXPECT_EQ(surface.layers, (std::vector<std::pair<uint32_t, bool>>{
                                  {0, false}, {1, true}, {2, false}, {3, false}}));
    // The sync is taken once for the whole frame and not once per layer, and it is still held when
    // Present returns.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"AcquireSync", "ClearRenderState"}));

    // Alone, the first layer is primary whatever the dashboard does.
    headset->PostPresent(nullptr);
    surface.layers.clear();
    SubmitLayers({{11, 12}});
    headset->Present(0);
    EXPECT_EQ(surface.layers, (std::vector<std::pair<uint32_t, bool>>{{0, true}}));
}

TEST_F(DirectMode, AnUnknownTextureEndsTheFrameAfterTheLayersBeforeIt) {
    // Only the right eye of the second layer is unknown, which is enough to end the drawing there.
    SubmitLayers({{11, 12}, {21, 99}});
    headset->Present(0);
    EXPECT_EQ(surface.layers, (std::vector<std::pair<uint32_t, bool>>{{0, true}}));
    // The frame breaks off before ClearRenderState, which a fully drawn frame reaches.
    EXPECT_EQ(surface.calls, std::vector<std::string>{"AcquireSync"});
}

TEST_F(DirectMode, SubmittedFramesCarryThePrimaryLayersPoseAndTheirWindows) {
    session.bLinkUp = true;
    SubmitLayers({{11, 12}});
    headset->Present(0);
    // The repeat is set to 3 before the first frame ends and to 5 before the second does. The
    // second frame must carry 3, so the value is picked up at the end of one frame for use in the
    // next.
    session.unTrackingRepeat = 3;
    headset->PostPresent(nullptr);
    session.unTrackingRepeat = 5;
    SubmitLayers({{21, 22}});
    headset->Present(0);
    headset->PostPresent(nullptr);

    ASSERT_EQ(encoder.submitted.size(), 2u);
    const TRLFrameDescription_t& second = encoder.submitted[1];
    EXPECT_EQ(encoder.submitted[0].unFrameIndex, 0u);
    EXPECT_EQ(second.unFrameIndex, 1u);
    EXPECT_EQ(second.eyeZeroPose[0][3], 1.0f);
    // The head pose has three rows; this fourth one, 0 0 0 1, completes the 4 x 4 matrix.
    EXPECT_EQ(second.homogeneousRow[3], 1.0f);
    EXPECT_EQ(second.unSpatialEncodingMode, 2u);
    EXPECT_EQ(second.unFlags, 1u);
    EXPECT_EQ(second.unTrackingRepeat, 3u); // as it stood at the end of the frame before
    EXPECT_EQ(second.usEncoderWidth, 1024u);
    EXPECT_EQ(second.usEncoderHeight, 4096u);
    // The whole 1000 x 800 texture is the region; no gaze: the default one, (0, -0.5, -5).
    EXPECT_EQ(second.eyeWindows[0].sRegionWidth, 1000);
    EXPECT_EQ(second.eyeWindows[0].sRegionHeight, 800);
    // (0, -0.5, -5) falls at (0.5, 0.55) of each eye; before the encoder's size is applied the
    // window has no width.
    EXPECT_EQ(second.eyeWindows[1].sWindowX, 500);
    EXPECT_NEAR(second.eyeWindows[1].sWindowY, 440, 1);
    EXPECT_EQ(Timing().unNumDroppedFrames, 0u);
    EXPECT_EQ(surface.calls.back(), "UpdateEncodeTarget");
    EXPECT_EQ(session.nHMDFrames, 2);

    // Each step of both frames is in the device's timing ring, oldest first: the layer, the
    // present and its drawing, then the frame's submission (unpaced, as the link has no period).
    const TRLTimingRingView_t ring = session.timingRings.Read(3);
    std::vector<int> kinds;
    // The view lists the newest entry first, so it is walked backwards. Testing before the
    // decrement lets the unsigned index end at 0 without wrapping.
    for (size_t unBack = ring.unWritten; unBack-- > 0;)
        kinds.push_back(ring.newestFirst[unBack].unKind);
    const std::vector<int> frame = {17, 21, 22, 23, 24, 16};
    std::vector<int> both = frame;
    both.insert(both.end(), frame.begin(), frame.end());
    EXPECT_EQ(kinds, both);
    // The clock was never moved in this test, so the newest entry carries the session's present
    // time.
    EXPECT_EQ(ring.newestFirst[0].unTime, session.unNow);
}

TEST_F(DirectMode, EachFramesRecordTakesItsOwnSubmitAndTargetTimes) {
    // A session clock with no offset and no frame period of its own.
    fakes::CFrameStatsHost host;
    TRLStatsTable stats;
    TRLFrameStats frames(host, stats);
    // The session keeps a plain pointer to a local object. It is set back to null after the loop
    // because the session belongs to the fixture and outlives it.
    session.pFrameStats = &frames;
    session.bLinkUp = true;
    std::vector<uint32_t> postPresentTimes;
    for (int nFrame = 0; nFrame < 3; ++nFrame) {
        // Each frame gets a time of its own, so a record that took its neighbour's would be
        // noticed.
        session.unNow += 10'000;
        postPresentTimes.push_back(session.unNow);
        headset->PostPresent(nullptr);
    }
    session.pFrameStats = nullptr;

    ASSERT_EQ(encoder.submitted.size(), 3u);
    // Frame 0 is left out because it has no frame before it to give its start time.
    for (uint32_t unFrame = 1; unFrame < 3; ++unFrame) {
        const std::optional<TRLFrameRecord_t> record = frames.FindFrame(unFrame);
        ASSERT_TRUE(record) << unFrame;
        EXPECT_EQ(encoder.submitted[unFrame].unFrameIndex, unFrame);
        EXPECT_EQ(record->unSubmitTime, postPresentTimes[unFrame]) << unFrame;
        EXPECT_EQ(record->unTargetTime, encoder.submitted[unFrame].unTargetDisplayTime) << unFrame;
        // A frame starts when the one before it was submitted. If the first PostPresent is at
        // 10,000, the second is at 20,000, and frame 1 runs from 10,000 to 20,000.
        EXPECT_EQ(record->unStartTime, postPresentTimes[unFrame - 1]) << unFrame;
    }
}

TEST_F(DirectMode, AFullEncoderQueueOrAThrottleSkipsTheFrameAndReportsItDropped) {
    session.bLinkUp = true;
    // Three frames in flight are enough for the queue to count as full.
    encoder.nInFlight = 3;
    headset->PostPresent(nullptr);
    EXPECT_TRUE(encoder.submitted.empty());
    EXPECT_EQ(Timing().unNumDroppedFrames, 1u);
    EXPECT_EQ(Timing().unNumFramePresents, 1u);
    // A skipped frame uses up no index, so the encoder sees consecutive numbers.
    EXPECT_EQ(headset->FrameIndex(), 0u);
    EXPECT_EQ(headset->EncoderQueueOverflows(), 1u);

    encoder.nInFlight = 0;
    encoder.bThrottled = true;
    headset->PostPresent(nullptr);
    // Still 1 after two skipped frames: this counter speaks of the latest frame only and falls
    // back to 0 once one is sent.
    EXPECT_EQ(Timing().unNumDroppedFrames, 1u);
    // The throttle skips the frame as well but is not an overflow of the queue, so this count
    // stays.
    EXPECT_EQ(headset->EncoderQueueOverflows(), 1u);

    // The next second reports both.
    session.unNow += 1'000'000;
    encoder.bThrottled = false;
    headset->PostPresent(nullptr);
    EXPECT_EQ(session.statistics["nFramesSkippedPS"], 2);
    EXPECT_EQ(encoder.submitted.size(), 1u);
    EXPECT_EQ(Timing().unNumDroppedFrames, 0u);
}

TEST_F(DirectMode, WhileTheGpuIsBehindAFrameIsNeitherDrawnNorSentButItsSyncIsGivenBack) {
    session.bLinkUp = true;
    surface.bGpuBehind = true;
    SubmitLayers({{11, 12}});
    headset->Present(0);
    headset->PostPresent(nullptr);
    EXPECT_TRUE(surface.layers.empty());
    EXPECT_TRUE(encoder.submitted.empty());
    // The sync was taken in Present before the frame was given up, so it has to be released even
    // though nothing was drawn. The target is still updated at the end of the frame.
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"AcquireSync", "ReleaseSync", "UpdateEncodeTarget"}));
    EXPECT_EQ(Timing().unNumDroppedFrames, 1u);
    EXPECT_EQ(headset->FrameIndex(), 0u);

    // Once it has caught up, the next frame is drawn and sent, and the skipped one is counted.
    session.unNow += 1'000'000;
    surface.bGpuBehind = false;
    SubmitLayers({{11, 12}});
    headset->Present(0);
    headset->PostPresent(nullptr);
    // The list was empty before, so the one layer comes from the second frame and the skipped one
    // was not drawn late.
    EXPECT_EQ(surface.layers.size(), 1u);
    EXPECT_EQ(encoder.submitted.size(), 1u);
    EXPECT_EQ(session.statistics["nFramesSkippedPS"], 1);
    EXPECT_EQ(Timing().unNumDroppedFrames, 0u);
    EXPECT_EQ(headset->FrameIndex(), 1u);
}

TEST_F(DirectMode, WithoutAFramePeriodEachFrameReportsAFixedVsync) {
    session.bLinkUp = true;
    headset->PostPresent(nullptr);
    // One frame, one report; a second entry would mean that the same frame announced its vsync
    // twice.
    ASSERT_EQ(session.host.vsyncOffsets.size(), 1u);
    EXPECT_DOUBLE_EQ(session.host.vsyncOffsets[0], 0.0028);
    EXPECT_FALSE(headset->HasPacedFrame());
}

TEST_F(DirectMode, StalledVideoForcesAStreamResetWithANewCodeEachTime) {
    session.bLinkUp = true;
    // Puts the last accepted frame half a second into the past, which makes the video count as
    // stalled.
    session.videoStallWatch.Restart(session.unNow - 500'000);
    for (int nFrame = 0; nFrame < 12; ++nFrame)
        headset->PostPresent(nullptr);
    // Twelve frames give only one error: the reset also restarts the watch at the present time, so
    // the frames after it find no stall.
    ASSERT_EQ(session.unrecoverableErrors.size(), 1u);
    EXPECT_EQ(session.videoStallWatch.LastAccepted(), session.unNow);

    session.videoStallWatch.Restart(session.unNow - 500'000);
    for (int nFrame = 0; nFrame < 11; ++nFrame)
        headset->PostPresent(nullptr);
    ASSERT_EQ(session.unrecoverableErrors.size(), 2u);
    // If both resets carried the same code, the second could not be told from the first.
    EXPECT_NE(session.unrecoverableErrors[0], session.unrecoverableErrors[1]);
}

TEST_F(DirectMode, TheStreamFormatGivesTheTileWidthAndItsLimits) {
    struct Case_t {
        int32_t nFoveationMode;
        // Without a value the setting is not touched. Settings last from row to row, so the
        // default can be tested only in the first row, before another has set it.
        std::optional<bool> bAutomatic;
        int32_t nStreamFormatWidth;
        int32_t nWantedWidth;
        int32_t nWantedMax;
    };
    // The profile's width is 1152; without foveation it is 1152 x 1.4142135 rounded up to 64.
    const Case_t cases[] = {
        {0, std::nullopt, 0, 1152, 1344},
        {1, true, 0, 1664, 1920},
        {0, false, 3000, 3000, 1344}, // explicit widths are taken as they are
        {1, false, 1400, 1920, 1920}, // the plain stream scales the foveated width, within limits
    };
    for (const Case_t& c : cases) {
        session.settings.SetInt32("driver_tethra", "foveationMode", c.nFoveationMode, nullptr);
        if (c.bAutomatic)
            session.settings.SetBool("driver_tethra", "automaticStreamFormatWidth", *c.bAutomatic,
                                     nullptr);
        session.settings.SetInt32("driver_tethra", "streamFormatWidth", c.nStreamFormatWidth,
                                  nullptr);
        // The driver writes the plain width it has computed back into this setting. It is cleared
        // for each row, or the next one would take that result for an explicit width.
        session.settings.SetInt32("driver_tethra", "nonFoveatedStreamFormatWidth", 0, nullptr);
        headset->UpdateStreamFormat();
        EXPECT_EQ(headset->TargetEncodeWidth(), c.nWantedWidth) << c.nFoveationMode;
        EXPECT_EQ(m_paths.Get<int32_t>(vr::k_ulRootPathContainer,
                                       "/driver_tethra/max_stream_format_width"),
                  c.nWantedMax);
        // Mode 1 is the one without foveation; the path must follow the setting on each update.
        EXPECT_EQ(m_paths.Get<bool>(vr::k_ulRootPathContainer, "/driver_tethra/foveation_enabled"),
                  c.nFoveationMode != 1);
    }
    // The computed plain width is kept, so that the next start takes it as explicit.
    EXPECT_EQ(session.settings.GetInt32("driver_tethra", "nonFoveatedStreamFormatWidth", nullptr),
              1920);
}

TEST_F(DirectMode, TheBackoffRecoveryCoefficientReachesTheEncoderOnlyWhenItIsSet) {
    headset->UpdateStreamFormat();
    // As long as the setting is absent the encoder is not called at all, so it keeps its own rate.
    EXPECT_FALSE(encoder.flRecoveryRate);
    session.settings.SetFloat("driver_tethra", "backoffRecoveryCoefficient", 0.5f, nullptr);
    headset->UpdateStreamFormat();
    EXPECT_EQ(encoder.flRecoveryRate, 0.5f);
}

TEST_F(DirectMode, EncoderLimitsAppliedAgainLeaveTheUnfoveatedWidthAsItWas) {
    // As when the headset's statics arrive and again when the encoder starts.
    session.settings.SetInt32("driver_tethra", "foveationMode", 1, nullptr);
    session.settings.SetBool("driver_tethra", "automaticStreamFormatWidth", true, nullptr);
    // The second pass begins with the settings and limits that the first one left. Scaling 1664 by
    // 1.4142135 once more would give about 2353, which the limit would cut to 1920, so a width
    // scaled twice shows up here.
    for (int nTime = 0; nTime < 2; ++nTime) {
        headset->ApplyEncodeWidthLimits();
        headset->UpdateStreamFormat();
        EXPECT_EQ(headset->TargetEncodeWidth(), 1664) << "time " << nTime;
    }
}
