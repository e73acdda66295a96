#include "tethra/devices/devicetestkit.h"
#include "tethra/video/encoderfakes.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/video/videomaker1enc.h"
#include "tethraheadset/headsetvideo.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/library.h"
#include "support/motion/pannedpicture.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcore/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using encodertest::CFrameSender;
using encodertest::CHeadset;

constexpr uint8_t k_unVpsUnit = 32;
constexpr uint8_t k_unFirstIdrUnit = 19;
constexpr uint8_t k_unLastIdrUnit = 20;

/// The types of the NAL units of an Annex B stream, in order.
std::vector<uint8_t> UnitTypes(const std::vector<std::byte>& bytes) {
    std::vector<uint8_t> types;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == std::byte{0} && bytes[i + 1] == std::byte{0} &&
            bytes[i + 2] == std::byte{1}) {
            types.push_back(
                static_cast<uint8_t>(std::to_integer<uint8_t>(bytes[i + 3]) >> 1 & 0x3F));
            i += 2;
        }
    return types;
}

bool IsIdrWithParameterSets(const std::vector<std::byte>& bytes) {
    const std::vector<uint8_t> types = UnitTypes(bytes);
    return !types.empty() && types.front() == k_unVpsUnit &&
           std::ranges::any_of(types, [](uint8_t unType) {
               return unType >= k_unFirstIdrUnit && unType <= k_unLastIdrUnit;
           });
}

/// The first maker's encoder on a device of the GPU layer, its library's stand-in loaded, its
/// frames sent to a transport that keeps them.
class Hevc : public devicetest::DeviceTest {
protected:
    void SetUp() override {
        devicetest::DeviceTest::SetUp();
        auto library =
            os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvEncodeAPI64.so"));
        ASSERT_TRUE(library);
        library->Leak();
        control = CVendorControl::Open();
        ASSERT_TRUE(control);
        m_pDevice = gpu::CreateDevice({});
        ASSERT_TRUE(m_pDevice);
        (*control)->unVideoEncHang = VideoEncHang_None;
        session.settings.Set("driver_tethra", "errorsAsFatal", false);
        ASSERT_TRUE(encoder.Initialize(0, m_pDevice.Get(), &m_pDevice->GetImmediateContext()));
    }

    /// Per-eye width and height in; the frame's size in the current layout.
    std::pair<uint32_t, uint32_t> Size(int32_t nMode, int32_t nWidth, int32_t nHeight) {
        encoder.SetLayoutMode(nMode);
        encoder.ApplyLayoutLimits();
        encoder.SetEncodeSize(nWidth, nHeight);
        const uint32_t unWidth =
            static_cast<uint32_t>(nMode == TRLLayout_FourTilesInAGrid ? 2 * nWidth : nWidth);
        const uint32_t unHeight = static_cast<uint32_t>(
            nMode == TRLLayout_FourTilesInAColumn ? 4 * nHeight : 2 * nHeight);
        return {unWidth, unHeight};
    }

    TRLFrameDescription_t DescriptionOf(uint32_t unFrame) {
        TRLFrameDescription_t description{};
        description.unFrameIndex = unFrame;
        description.unSpatialEncodingMode = 2;
        for (TRLFrameDescription_t::EyeWindow_t& window : description.eyeWindows)
            window = eyeWindow;
        return description;
    }

    /// Submits the picture until that many frames came out, one frame period apart at most.
    std::vector<CFrameSender::Frame_t> EncodeUntil(gpu::ITexture& picture, size_t unFrames) {
        CFrameSender& sender = headset.encoderSession.sender;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sender.FrameCount() < unFrames && std::chrono::steady_clock::now() < deadline) {
            if (encoder.GetFramesInFlight() < 3)
                encoder.SubmitFrame(&picture, DescriptionOf(m_unNextFrame++), 11111);
            else
                sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::seconds(1));
        }
        return sender.WaitForFrames(unFrames, std::chrono::seconds(5));
    }
    /// The same with another encoder: true once unMore more frames came out.
    bool EncodeWith(videomaker1enc& other, gpu::ITexture& picture, size_t unMore) {
        CFrameSender& sender = headset.encoderSession.sender;
        const size_t unTarget = sender.FrameCount() + unMore;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sender.FrameCount() < unTarget && std::chrono::steady_clock::now() < deadline) {
            if (other.GetFramesInFlight() < 3)
                other.SubmitFrame(&picture, DescriptionOf(m_unNextFrame++), 11111);
            else
                sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::seconds(1));
        }
        return sender.FrameCount() >= unTarget;
    }

    /// The first frame sent that was submitted as that frame number or later.
    static const CFrameSender::Frame_t* FrameFrom(const std::vector<CFrameSender::Frame_t>& frames,
                                                  uint32_t unFrame) {
        const auto it = std::ranges::find_if(frames, [&](const CFrameSender::Frame_t& frame) {
            return frame.description.unFrameIndex >= unFrame;
        });
        return it == frames.end() ? nullptr : &*it;
    }
    /// Frames sent once those from that frame number on number unCount.
    std::vector<CFrameSender::Frame_t> EncodeFrom(gpu::ITexture& picture, uint32_t unFrame,
                                                  size_t unCount) {
        const size_t unBefore = headset.encoderSession.sender.FrameCount();
        std::vector<CFrameSender::Frame_t> frames;
        for (size_t unMore = unCount; unMore <= unCount + CFrameSender::k_unSlack; ++unMore) {
            frames = EncodeUntil(picture, unBefore + unMore);
            const auto* pFirst = FrameFrom(frames, unFrame);
            if (pFirst && static_cast<size_t>(&frames.back() - pFirst) + 1 >= unCount)
                break;
        }
        return frames;
    }
    uint32_t NextFrame() const { return m_unNextFrame; }
    /// One frame, as the present thread hands it over.
    void SubmitNext(gpu::ITexture& picture) {
        encoder.SubmitFrame(&picture, DescriptionOf(m_unNextFrame++), 11111);
    }

    /// Both eyes' foveation window in the frames' descriptions.
    TRLFrameDescription_t::EyeWindow_t eyeWindow{
        .sWindowX = 32, .sWindowY = 32, .sRegionWidth = 128, .sRegionHeight = 128};
    std::optional<CVendorControl> control;
    CHeadset headset{session};
    videomaker1enc encoder{headset};

private:
    gpu::CRef<gpu::IDevice> m_pDevice;
    uint32_t m_unNextFrame = 1;

protected:
    gpu::IDevice& Device() { return *m_pDevice; }
};

TEST_F(Hevc, FramesAreHevcThatTheHeadsetDecodesToTheirPicture) {
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 128, 128);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    const std::vector<CFrameSender::Frame_t> frames = EncodeUntil(*pPicture, 3);
    ASSERT_GE(frames.size(), 3u);
    // The first picture of a stream is an IDR with its parameter sets; the rest are smaller.
    EXPECT_TRUE(IsIdrWithParameterSets(frames[0].bytes));
    EXPECT_LT(frames[2].bytes.size(), frames[0].bytes.size());
    EXPECT_LT(frames[0].bytes.size(), unWidth * unHeight);
    EXPECT_EQ(encoder.GetPendingReset(), videoenc::ResetLevel_None);
    // Each picture that came out is an event of kind 0 in the encoders' timing ring, in order.
    const TRLTimingRingView_t ring = headset.encoderSession.timingRings.Read(2);
    ASSERT_GE(ring.unWritten, frames.size());
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(ring.newestFirst[i].unKind, 0) << i;
        EXPECT_GE(
            TRLMicrosecondsBetween(ring.newestFirst[i + 1].unTime, ring.newestFirst[i].unTime), 0)
            << i;
    }

    // The headset's decoder gets back the picture, within the codec's error.
    CHeadsetVideo video([] { return 0u; }, [](const TRLRecord_t&) {});
    for (uint16_t usFrame = 0; usFrame < frames.size(); ++usFrame) {
        const std::span<std::byte> buffer = video.AcquireFrameBuffer(usFrame);
        ASSERT_GE(buffer.size(), frames[usFrame].bytes.size());
        std::memcpy(buffer.data(), frames[usFrame].bytes.data(), frames[usFrame].bytes.size());
        video.SubmitFrame(buffer.first(frames[usFrame].bytes.size()), usFrame, true);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (video.GetCounts().unPicturesDecoded < frames.size())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    const std::optional<CHeadsetVideo::Picture_t> picture = video.LastPicture();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->nWidth, static_cast<int>(unWidth));
    ASSERT_EQ(picture->nHeight, static_cast<int>(unHeight));
    const std::vector<uint8_t> source = support::PannedPicture(unWidth, unHeight, 0, 0, unWidth);
    double flError = 0;
    for (size_t i = 0; i < source.size(); ++i)
        flError += std::abs(static_cast<int>(picture->y[i]) - static_cast<int>(source[i]));
    EXPECT_LT(flError / static_cast<double>(source.size()), 4.0);
    EXPECT_EQ(video.GetCounts().unDecodeErrors, 0u);
}

TEST_F(Hevc, AResetRequestGivesAnIdrWithParameterSetsOnceIn3Seconds) {
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    ASSERT_GE(EncodeUntil(*pPicture, 2).size(), 2u);
    EXPECT_FALSE(IsIdrWithParameterSets(EncodeUntil(*pPicture, 3).back().bytes));

    encoder.ResetVideoStream(1);
    encoder.ResetVideoStream(1);
    EXPECT_TRUE(log.Contains("Warning: Skipping ResetVideoStream because we have one pending."));
    // Frames submitted before the request may still come out; the first one after it is a key.
    const uint32_t unFirst = NextFrame();
    const std::vector<CFrameSender::Frame_t> frames = EncodeFrom(*pPicture, unFirst, 2);
    const CFrameSender::Frame_t* pFirst = FrameFrom(frames, unFirst);
    ASSERT_TRUE(pFirst && pFirst + 1 < frames.data() + frames.size());
    EXPECT_TRUE(IsIdrWithParameterSets(pFirst->bytes));
    EXPECT_FALSE(IsIdrWithParameterSets(pFirst[1].bytes));
    EXPECT_EQ(headset.encoderSession.sender.nResets, 1);
}

struct HangCase_t {
    EVideoEncHang eHang;
    /// The headset asks for a reset over and over, as it does while no video reaches it.
    bool bHeadsetAsks;
    /// The session's end of stream never completes either.
    bool bEndOfStreamLost;
};

class HevcHang : public Hevc, public testing::WithParamInterface<HangCase_t> {};

TEST_P(HevcHang, AResetThatNeverEndsGivesWayToAFreshSession) {
    const HangCase_t& test = GetParam();
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    ASSERT_GE(EncodeUntil(*pPicture, 2).size(), 2u);
    const uint32_t unSessions = (*control)->unVideoEncEncodeSessions;

    // The engine hangs in the session that it has; a new one would work.
    (*control)->unVideoEncHang = test.eHang;
    SubmitNext(*pPicture);
    ASSERT_TRUE(support::WaitFor([&] { return (*control)->unVideoEncHungSessions == 1; }));
    (*control)->unVideoEncHang = VideoEncHang_None;

    // The headset's request starts a reset whose first frame never comes out of that session.
    encoder.ResetVideoStream(1);
    const uint32_t unFirst = NextFrame();
    CFrameSender& sender = headset.encoderSession.sender;
    // The present path goes on submitting, held back a while by frames in flight as its
    // throttle holds it: the frames that the hung session keeps never come out.
    const os::CDeadline deadline(support::k_patience + std::chrono::seconds(10));
    while (!FrameFrom(sender.WaitForFrames(0), unFirst) && !deadline.HasPassed()) {
        if (test.bHeadsetAsks)
            encoder.ResetVideoStream(1);
        if (encoder.GetFramesInFlight() >= 3)
            sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::milliseconds(200));
        SubmitNext(*pPicture);
    }
    const std::vector<CFrameSender::Frame_t> frames = sender.WaitForFrames(0);
    const CFrameSender::Frame_t* pFirst = FrameFrom(frames, unFirst);
    ASSERT_TRUE(pFirst) << "the stream never came back";
    EXPECT_TRUE(IsIdrWithParameterSets(pFirst->bytes));
    EXPECT_EQ(encoder.GetPendingReset(), videoenc::ResetLevel_None);
    // Once: the end of stream that the torn-down session loses too asks for nothing more.
    EXPECT_EQ(log.Count("Complete reinit success."), 1u);
    EXPECT_EQ((*control)->unVideoEncEncodeSessions, unSessions + 1);
    EXPECT_EQ(log.Contains("Attemping a severe reset"), test.bHeadsetAsks);
    // The wait for the lost end of stream is named, as is the reset that it held up.
    EXPECT_EQ(log.Contains("ms - Took a long time for EOS to complete."), test.bEndOfStreamLost);
    EXPECT_TRUE(!test.bEndOfStreamLost ||
                log.Contains("ms - EOSAndResetThreadStates took too long."));
    EXPECT_TRUE(!test.bEndOfStreamLost || log.Contains("ms - videonvenc::ReinitEncoder"));
}

// A lost end of stream is found by its own time-out; pictures that never come out, only by the
// headset's requests once the reset has lasted 3 s.
INSTANTIATE_TEST_SUITE_P(Hangs, HevcHang,
                         testing::Values(HangCase_t{VideoEncHang_Everything, false, true},
                                         HangCase_t{VideoEncHang_Pictures, true, false}));

TEST_F(Hevc, EveryWayOfStartingAndKeepingSlotsEncodesThroughResets) {
    struct Case_t {
        bool bAsyncStart;
        bool bPool;
    };
    const Case_t k_cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message() << test.bAsyncStart << test.bPool);
        session.settings.Set("driver_tethra", "asyncStartEncode", test.bAsyncStart);
        session.settings.Set("driver_tethra", "usePool", test.bPool);
        const size_t unLogStart = log.Text().size();
        const auto logged = [&](std::string_view svText) {
            return log.Text().find(svText, unLogStart) != std::string::npos;
        };
        videomaker1enc other(headset);
        ASSERT_TRUE(other.Initialize(0, &Device(), &Device().GetImmediateContext()));
        EXPECT_EQ(other.IsAsyncStartEncode(), test.bAsyncStart);
        other.SetLayoutMode(TRLLayout_TwoEyes);
        other.ApplyLayoutLimits();
        int32_t nWidth = 64, nHeight = 64;
        other.SetEncodeSize(nWidth, nHeight);
        const auto encode = [&](size_t unCount) { return EncodeWith(other, *pPicture, unCount); };
        ASSERT_TRUE(encode(8));
        // New buffers of the same size come from the pool when there is one.
        other.ResetVideoStream(2);
        const uint32_t unFirst = NextFrame();
        ASSERT_TRUE(encode(8));
        EXPECT_EQ(logged("[DelayedCleanup] Using pool frame["), test.bPool);
        const std::vector<CFrameSender::Frame_t> frames =
            headset.encoderSession.sender.WaitForFrames(0);
        const CFrameSender::Frame_t* pFirst = FrameFrom(frames, unFirst);
        ASSERT_TRUE(pFirst);
        EXPECT_TRUE(IsIdrWithParameterSets(pFirst->bytes));
        EXPECT_TRUE(logged("[Manage] Initialize new frame["));
        // A key frame keeps the buffers: the pictures that the reset abandoned give theirs back.
        other.ResetVideoStream(1);
        ASSERT_TRUE(encode(12));
        EXPECT_FALSE(logged("Failed to map input resource"));
    }
}

TEST_F(Hevc, AnOversizedPictureGoesToTheTransportAsItCame) {
    // The transport refuses it and asks for a key frame; the encoder only passes it on.
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    (*control)->unVideoEncOversizedPictures = 1;
    const std::vector<CFrameSender::Frame_t> frames = EncodeUntil(*pPicture, 2);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_GT(frames[0].bytes.size(), TRLFECLayout::k_unMaxFrameBytes);
    EXPECT_LT(frames[1].bytes.size(), TRLFECLayout::k_unMaxFrameBytes);
}

TEST_F(Hevc, ThePeripheryOfFourTilesCostsFewerBitsWithTheQpMap) {
    // The same 64 x 256 picture as four tiles with the map, and as two eyes without one.
    const auto [unWidth, unHeight] = Size(TRLLayout_FourTilesInAColumn, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    const std::vector<CFrameSender::Frame_t> mapped = EncodeUntil(*pPicture, 1);
    ASSERT_GE(mapped.size(), 1u);
    ASSERT_TRUE(IsIdrWithParameterSets(mapped[0].bytes));
    EXPECT_FALSE(encoder.GetQpDeltaMap().empty());

    ASSERT_EQ(Size(TRLLayout_TwoEyes, 64, 128), std::make_pair(unWidth, unHeight));
    const uint32_t unFirst = NextFrame();
    const std::vector<CFrameSender::Frame_t> plain = EncodeFrom(*pPicture, unFirst, 1);
    const CFrameSender::Frame_t* pPlain = FrameFrom(plain, unFirst);
    ASSERT_TRUE(pPlain);
    EXPECT_TRUE(encoder.GetQpDeltaMap().empty());
    ASSERT_TRUE(IsIdrWithParameterSets(pPlain->bytes));
    EXPECT_LT(mapped[0].bytes.size() * 10, pPlain->bytes.size() * 9);
}

TEST_F(Hevc, TheQpMapFollowsTheGazeOfEachFrameAndCountsEachReconfiguration) {
    eyeWindow = {.sWindowX = 128, .sWindowY = 128, .sRegionWidth = 512, .sRegionHeight = 512};
    const auto [unWidth, unHeight] = Size(TRLLayout_FourTilesInAColumn, 256, 256);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    const auto mapFor = [&](bool bGazeTracked) {
        return videomaker1enc::BuildQpDeltaMap(static_cast<int32_t>(unWidth),
                                               static_cast<int32_t>(unHeight), DescriptionOf(0),
                                               bGazeTracked);
    };
    ASSERT_NE(mapFor(false), mapFor(true));
    const auto resets = [&] { return headset.encoderSession.GetStatistic("encResets", 0); };

    ASSERT_GE(EncodeUntil(*pPicture, 2).size(), 2u);
    EXPECT_EQ(encoder.GetQpDeltaMap(), mapFor(false));
    EXPECT_EQ(resets(), 1);
    // A fresh gaze sharpens the inset's surroundings in the very next frame, and losing it
    // brings the default map back.
    headset.bGazeTracked = true;
    SubmitNext(*pPicture);
    EXPECT_EQ(encoder.GetQpDeltaMap(), mapFor(true));
    headset.bGazeTracked = false;
    SubmitNext(*pPicture);
    EXPECT_EQ(encoder.GetQpDeltaMap(), mapFor(false));

    EXPECT_EQ(resets(), 1);
    encoder.ResetVideoStream(1);
    SubmitNext(*pPicture);
    EXPECT_EQ(resets(), 2);
    ASSERT_GE(EncodeUntil(*pPicture, 6).size(), 6u);
}

TEST_F(Hevc, TheFirstFramesAreLoggedWithTheirChecksums) {
    session.settings.Set("driver_tethra", "logFirstFrames", 2);
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    const std::vector<CFrameSender::Frame_t> frames = EncodeUntil(*pPicture, 3);
    ASSERT_GE(frames.size(), 3u);
    std::ifstream log(TRLGetDiagnosticsFolder() + "/firstframeslog.txt");
    std::vector<std::string> lines;
    for (std::string sLine; std::getline(log, sLine);)
        lines.push_back(sLine);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        double flTime = 0;
        unsigned unFrame = 0, unSize = 0, unSlot = 0, unCrc = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %u %u %u %x", &flTime, &unFrame, &unSize,
                              &unSlot, &unCrc),
                  5);
        EXPECT_EQ(unFrame, frames[i].description.unFrameIndex);
        EXPECT_EQ(unSize, frames[i].bytes.size());
        EXPECT_EQ(unCrc, ComputeCRC32(0, frames[i].bytes.data(), frames[i].bytes.size()));
    }
}

TEST_F(Hevc, FramesAskedForWhileTheStreamRunsAreDumpedInOrder) {
    const auto [unWidth, unHeight] = Size(TRLLayout_TwoEyes, 64, 64);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(Device(), unWidth, unHeight, 0, 0, gpu::EFormat::NV12);
    ASSERT_GE(EncodeUntil(*pPicture, 2).size(), 2u);
    const auto dumps = [] {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(TRLGetDiagnosticsFolder()))
            if (entry.path().filename().string().starts_with("firstframes_"))
                paths.push_back(entry.path());
        return paths;
    };
    ASSERT_TRUE(dumps().empty());

    // As the debug panel asks for them.
    static_cast<ITRLVideoEncoder&>(encoder).DumpNextFrames(2);
    const std::vector<CFrameSender::Frame_t> frames = EncodeUntil(*pPicture, 6);
    ASSERT_GE(frames.size(), 6u);
    ASSERT_EQ(dumps().size(), 1u);
    std::ifstream file(dumps().front(), std::ios::binary);
    const std::string sDump{std::istreambuf_iterator<char>(file), {}};
    const auto asText = [](const std::vector<std::byte>& bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    bool bFound = false;
    for (size_t i = 2; i + 1 < frames.size(); ++i)
        bFound |= sDump == asText(frames[i].bytes) + asText(frames[i + 1].bytes);
    EXPECT_TRUE(bFound) << sDump.size() << " bytes dumped";
}

TEST(QpDeltaMap, CoversTheInsetInTheWideTilesAndTheInsetsEdges) {
    TRLFrameDescription_t description{};
    description.unSpatialEncodingMode = 2;
    for (TRLFrameDescription_t::EyeWindow_t& window : description.eyeWindows)
        window = {.sWindowX = 256, .sWindowY = 256, .sRegionWidth = 1024, .sRegionHeight = 1024};
    const std::vector<int8_t> map = videomaker1enc::BuildQpDeltaMap(512, 2048, description, false);
    const int nColumns = 16, nQuarterRows = 16;
    ASSERT_EQ(map.size(), static_cast<size_t>(nColumns * 4 * nQuarterRows));
    const auto at = [&](int nQuarter, int nRow, int nColumn) {
        return map[static_cast<size_t>((nQuarter * nQuarterRows + nRow) * nColumns + nColumn)];
    };
    struct Case_t {
        int nQuarter, nRow, nColumn;
        int nLeast, nMost;
    };
    const Case_t k_cases[] = {
        {1, 8, 8, 31, 31},                   // the wide tile where the inset carries the picture
        {3, 8, 8, 31, 31}, {1, 0, 0, 8, 31}, // the wide tile's corner, coarse by the radial term
        {0, 8, 8, 0, 0},                     // the inset's centre keeps its quality
        {0, 0, 8, 1, 31},                    // the inset's edge
        {2, 8, 0, 1, 31},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message()
                     << test.nQuarter << " " << test.nRow << " " << test.nColumn);
        EXPECT_GE(at(test.nQuarter, test.nRow, test.nColumn), test.nLeast);
        EXPECT_LE(at(test.nQuarter, test.nRow, test.nColumn), test.nMost);
    }
    EXPECT_EQ(at(3, nQuarterRows - 1, 0), 0);
}

} // namespace
