#include "tethra/devices/devicetestkit.h"

#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trlencodersessions.h"
#include "tethra/driver_tethra/session/trltimingrings.h"
#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"
#include "tethra/driver_tethra/video/videomaker2enc.h"

#include "os/library.h"
#include "support/motion/pannedpicture.h"
#include "support/waitfor.h"
#include "vendorcontrol/vendorcontrol.h"

#include <gtest/gtest.h>
#include <libde265/de265.h>

#include <algorithm>
#include <mutex>

namespace {

using devicetest::Description;

/// The frame transport and session as the encoder hands its pictures to them: kept in order.
class CFrameCapture final : public ITRLFrameSender, public ITRLEncoderSession {
public:
    struct Frame_t {
        std::vector<std::byte> bits;
        uint32_t unFrameIndex;
    };

    // Takes ownership of the bitstream and keeps only the frame index of the description. It
    // reports success for each picture, so the encoder never meets a failing transport in these
    // tests.
    bool SubmitFrame(std::vector<std::byte> bits, const TRLFrameDescription_t& description,
                     uint8_t) override {
        const std::scoped_lock lock(mutex);
        frames.push_back({std::move(bits), description.unFrameIndex});
        return true;
    }
    void HandleControlRecord(const TRLRecord_t&) override {}
    int GetFramesInFlight() override { return 0; }
    void ReportStreamReset() override { ++nResets; }

    ITRLFrameSender* FrameSender() override { return this; }
    bool IsOnDongleSubnet() override { return false; }
    double GetStatistic(std::string_view, double flDefault) override { return flDefault; }
    void SetStatistic(std::string_view, double) override {}
    std::optional<std::string> PeerText(std::string_view) override { return std::nullopt; }
    uint64_t WireBytesInWindow(double) override { return 0; }
    // Bits accumulate and are not cleared here: bit 3 adds 8 to the value. The shift needs unBit
    // below 32.
    void SetFrameLogFlag(uint32_t unBit) override { unFlags |= 1u << unBit; }
    std::optional<double> MeanEncodeToSendMs(size_t) override { return std::nullopt; }
    void EncodeStart(uint32_t, uint32_t) override { ++nEncodeStarts; }
    void EncodeEnd(uint32_t, uint32_t) override {}
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) override {
        timingRings.Append(nRing, unKind, unTime);
    }
    void AddFramesToThrottle(uint32_t) override {}
    uint32_t FramesToThrottle() override { return 0; }
    void TakeFrameToThrottle() override {}
    void SetThrottled(bool) override {}
    bool IsThrottled() override { return false; }

    // Takes the mutex itself, and std::mutex is not recursive, so code that already holds the lock
    // must read frames directly.
    size_t Count() {
        const std::scoped_lock lock(mutex);
        return frames.size();
    }

    // Guards frames alone. Tests hold it while they index into frames, because a push_back
    // meanwhile could move the elements; the counters below are atomic instead.
    std::mutex mutex;
    std::vector<Frame_t> frames;
    TRLTimingRings timingRings;
    std::atomic<int> nResets = 0;
    std::atomic<int> nEncodeStarts = 0;
    std::atomic<uint32_t> unFlags = 0;
};

/// A decoded picture's size and its luma at one place.
struct Decoded_t {
    int nWidth = 0;
    int nHeight = 0;
    // Stays -1 when no picture came out, which no 8-bit sample can equal, so a failed decode
    // cannot pass for black.
    int nLumaAtCentre = -1;
};

// Decodes one access unit by itself. It therefore works only for a picture that carries its own
// parameter sets, such as the first of a stream; for others the result keeps its defaults.
Decoded_t DecodeFirst(const std::vector<std::byte>& bits) {
    de265_decoder_context* pDecoder = de265_new_decoder();
    de265_push_data(pDecoder, bits.data(), static_cast<int>(bits.size()), 0, nullptr);
    // Marks the end of the input, so that the decoder gives out the picture instead of waiting for
    // data that would follow it.
    de265_flush_data(pDecoder);
    Decoded_t decoded;
    int nMore = 1;
    while (nMore) {
        // An error ends the loop only when the decoder also has no more work; with work left,
        // decoding goes on and may still yield a picture.
        if (de265_decode(pDecoder, &nMore) != DE265_OK && !nMore)
            break;
        if (const de265_image* pImage = de265_get_next_picture(pDecoder)) {
            decoded.nWidth = de265_get_image_width(pImage, 0);
            decoded.nHeight = de265_get_image_height(pImage, 0);
            int nStride = 0;
            const uint8_t* pLuma = de265_get_image_plane(pImage, 0, &nStride);
            // Rows are nStride bytes apart, which can exceed the width because of padding. The
            // image belongs to the decoder, so the sample is copied out before the decoder is
            // freed.
            decoded.nLumaAtCentre = pLuma[decoded.nHeight / 2 * nStride + decoded.nWidth / 2];
            break;
        }
    }
    de265_free_decoder(pDecoder);
    return decoded;
}

/// The headset of a PC whose GPU is of the second maker, with its media runtime's stand-in.
class SecondMakerEncoder : public devicetest::DeviceTest {
protected:
    // The environment is set before the library is loaded and the headset is made, so both start
    // under it. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        SetVariable("VK_LAYER_PATH", support::BuildPath("testbin/vendor/vulkanmaker"));
        SetVariable("VK_INSTANCE_LAYERS", "VK_LAYER_LUMETRA_second_maker");
        SetVariable("LUMETRA_SIM_GPU_HIDE_NOTHING", "1");
        auto library = os::CLibrary::Load(support::BuildPath("testbin/vendor/videoruntime/") +
                                          k_pchVideoRuntimeLibrary);
        ASSERT_TRUE(library);
        library->Leak();
        // The stall, the bit-rate cap and the encoder count are reset below for each test: a stall
        // left on would block the next test's pictures, and the count is compared with an exact
        // number.
        control = CVendorControl::Open();
        ASSERT_TRUE(control);
        (*control)->ulVideoRuntimeMaxBitrate = 0;
        (*control)->bVideoRuntimeStalled = 0;
        (*control)->unVideoRuntimeEncoders = 0;
        session.CreateHandDevices();
        // The capture has to be in the session before the headset is built on that session, since
        // it is where the pictures end up.
        session.pEncoderSession = &capture;
        headset = std::make_unique<TRLHMDDriverD3D11>(session);
    }

    // Call before the headset is activated. The vendor is given in hexadecimal digits without a
    // prefix. With bEnabled false the setting is left untouched rather than written as false, so
    // that case exercises its default.
    void UseGpuOf(const char* pchVendorId, bool bEnabled) {
        SetVariable("LUMETRA_SIM_GPU_VENDOR_ID", pchVendorId);
        if (bEnabled)
            session.settings.Set("driver_tethra", "enableAmfEncoder", true);
        SendStatics();
    }

    void SendStatics() {
        const std::array<float, 8> projection = {-1, 1, -1, 1, -1, 1, -1, 1};
        ReceiveValue(VTE_PROJECTION_PARAMS, projection);
        const std::string sChaperone = R"({"universes":[{"universeID":"1"}]})";
        session.Receive(VTE_CHAPERONE, sChaperone.data(), sChaperone.size());
        ReceiveValue(VTE_POWER_HMD, TRLPowerRecord_t{});
        Receive(VTE_STATIC_PROPS_HMD, Description("Standalone 2", "HMD-1"));
        ReceiveValue(VTE_DEFAULTS, uint32_t{0});
        // Microseconds per frame: 1,000,000 / 13,889 is about 72 frames a second.
        ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{13889});
    }

    /// Activated, in the layout that the headset asks of a foveating encoder, at this tile edge.
    videomaker2enc& Activate(int32_t nTile) {
        UseGpuOf("1002", true);
        EXPECT_EQ(headset->Activate(0), vr::VRInitError_None);
        auto* pEncoder = dynamic_cast<videomaker2enc*>(headset->GetEncoder());
        EXPECT_NE(pEncoder, nullptr);
        // The preferred layout puts four tiles in a 2 x 2 grid, so the frame is twice the tile
        // each way: an edge of 1024 needs a 2048 x 2048 picture, and 256 needs 512 x 512. Pictures
        // passed to Submit must match.
        pEncoder->SetLayoutMode(pEncoder->GetPreferredLayoutMode());
        int32_t nWidth = nTile;
        int32_t nHeight = nTile;
        pEncoder->SetEncodeSize(nWidth, nHeight);
        return *pEncoder;
    }

    void Submit(videomaker2enc& encoder, gpu::ITexture& texture, uint32_t unFrame) {
        TRLFrameDescription_t description{};
        description.unFrameIndex = unFrame;
        encoder.SubmitFrame(&texture, description, 11111);
    }

    // The pan is zero, so the content equals support::PannedPicture with the same size and zero
    // offsets, which gives a test the source luma to compare with.
    gpu::CRef<gpu::ITexture> Picture(uint32_t unWidth, uint32_t unHeight) {
        return support::MakePannedTexture(*headset->GetDevice(), unWidth, unHeight, 0, 0,
                                          gpu::EFormat::NV12);
    }

    std::optional<CVendorControl> control;
    CFrameCapture capture;
    // Declared last and so destroyed first: the headset and its encoder go while the capture and
    // the control block still exist.
    std::unique_ptr<TRLHMDDriverD3D11> headset;
};

struct ActivationCase_t {
    const char* pchVendor;
    bool bEnabled;
    bool bActivates;
    const char* pchLine;
};

class SecondMakerActivation : public SecondMakerEncoder,
                              public testing::WithParamInterface<ActivationCase_t> {};

TEST_P(SecondMakerActivation, NeedsItsMakersGpuAndTheSetting) {
    const ActivationCase_t& test = GetParam();
    UseGpuOf(test.pchVendor, test.bEnabled);
    EXPECT_EQ(headset->Activate(0),
              test.bActivates ? vr::VRInitError_None : TRLHMDDriverD3D11::k_eNoEncoder);
    // Compares two booleans, so it also fails when an encoder is present after an activation that
    // should have been refused.
    EXPECT_EQ(dynamic_cast<videomaker2enc*>(headset->GetEncoder()) != nullptr, test.bActivates);
    EXPECT_TRUE(log.Contains(test.pchLine));
}

// The log prints the vendor in decimal: 0x1002 is 4098 and 0x8086 is 32902. The second case shows
// that a matching GPU with the setting off is refused with the same message as a foreign one.
INSTANTIATE_TEST_SUITE_P(
    Vendors, SecondMakerActivation,
    testing::Values(ActivationCase_t{"1002", true, true, "videoamfenc::Init() succeeded"},
                    ActivationCase_t{"1002", false, false,
                                     "Adapter is not supported by tethra (vendor ID 4098)."},
                    ActivationCase_t{"8086", true, false,
                                     "Adapter is not supported by tethra (vendor ID 32902)."}));

TEST_F(SecondMakerEncoder, EncodesHevcInTheGridLayout) {
    videomaker2enc& encoder = Activate(1024);
    EXPECT_EQ(encoder.GetVendor(), ITRLHeadsetEncoder::Vendor_SecondMaker);
    EXPECT_EQ(encoder.GetLayoutMode(), TRLLayout_FourTilesInAGrid);
    EXPECT_TRUE(encoder.Supports10Bit());
    EXPECT_TRUE(log.Contains("Temporary AMF encoder Init() succeeded for 10-bit"));

    const gpu::CRef<gpu::ITexture> pPicture = Picture(2048, 2048);
    for (uint32_t unFrame = 1; unFrame <= 3; ++unFrame)
        Submit(encoder, *pPicture, unFrame);
    // An ASSERT, because the indexing of frames below is valid only once all three pictures are
    // in.
    ASSERT_TRUE(support::WaitFor([&] { return capture.Count() == 3; }));
    EXPECT_TRUE(log.Contains("videoamfenc::CreateEncoder( 2048, 2048 ) succeeded"));
    EXPECT_EQ(encoder.GetAppliedWidth(), 2048);
    EXPECT_EQ(encoder.GetAppliedHeight(), 2048);
    EXPECT_EQ((*control)->unVideoRuntimeEncoders.load(), 2u); // The probe and the stream.

    // Held to the end of the test, so Count() must not be called from here on. The later wait on
    // the timing ring still works, as AppendTimeline does not take this mutex.
    const std::scoped_lock lock(capture.mutex);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(capture.frames[i].unFrameIndex, i + 1);
    // Real HEVC: the stream starts with its parameter sets and decodes to the picture's size.
    const std::vector<std::byte>& first = capture.frames[0].bits;
    ASSERT_GT(first.size(), 5u);
    // Bytes 0 to 3 are the start code and byte 4 begins the HEVC unit header, whose type is the
    // six bits above the lowest: 0x40 >> 1 is 32.
    EXPECT_EQ((static_cast<int>(first[4]) >> 1) & 0x3F, 32); // A video parameter set.
    // The bound is 1,048,576 bytes, a sixth of the 6,291,456 that the raw NV12 picture takes, so
    // uncompressed output would fail.
    EXPECT_LT(first.size(), size_t{2048} * 2048 / 4);
    const Decoded_t decoded = DecodeFirst(first);
    EXPECT_EQ(decoded.nWidth, 2048);
    EXPECT_EQ(decoded.nHeight, 2048);
    const std::vector<uint8_t> source = support::PannedPicture(2048, 2048, 0, 0, 2048);
    // Row 1024, column 1024, the same sample that DecodeFirst reads. The tolerance allows for
    // lossy coding.
    EXPECT_NEAR(decoded.nLumaAtCentre, source[1024 * 2048 + 1024], 12);

    // Each picture is an event of the encoders' timing ring, whose kind counts the picture's
    // units beyond the first; the first carries the parameter sets too.
    ASSERT_TRUE(support::WaitFor([&] { return capture.timingRings.Read(2).unWritten == 3; }));
    const TRLTimingRingView_t ring = capture.timingRings.Read(2);
    for (uint32_t i = 0; i < 3; ++i) {
        // The ring lists the newest event first and the capture the oldest, so i = 0 pairs the
        // ring's newest entry with frames[2], which is frame 3.
        const std::vector<std::byte>& bits = capture.frames[2 - i].bits;
        const std::byte k_startCode[] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1}};
        size_t unUnits = 0;
        // Each search resumes one byte after the last hit. Only four-byte start codes are counted:
        // a picture with four of them must have been logged with kind 3.
        for (auto it = bits.begin(); (it = std::search(it, bits.end(), std::begin(k_startCode),
                                                       std::end(k_startCode))) != bits.end();
             ++it)
            ++unUnits;
        EXPECT_EQ(ring.newestFirst[i].unKind, unUnits - 1) << "frame " << 3 - i;
    }
    // Entry 2 is the oldest, frame 1, whose parameter sets are additional units; entry 0 is frame
    // 3, which has none.
    EXPECT_GT(ring.newestFirst[2].unKind, ring.newestFirst[0].unKind);
    EXPECT_EQ(capture.timingRings.Read(0).unWritten, 0u);
    // The encoder's session counts the frames it was given.
    const std::vector<TRLEncoderSessionInfo_t> live = TRLEncoderSessions::Live();
    // The live list can hold other sessions, so the encoder's own is found by its id. The lambda's
    // parameter hides the fixture's member of the same name.
    const auto own = std::find_if(live.begin(), live.end(), [&](const auto& session) {
        return session.unId == encoder.EncoderSessionId();
    });
    ASSERT_NE(own, live.end());
    EXPECT_EQ(own->unInputFrames, 3u);
}

TEST_F(SecondMakerEncoder, AFullQueueLosesTheFrameAndRecreatesTheEncoder) {
    videomaker2enc& encoder = Activate(256);
    const gpu::CRef<gpu::ITexture> pPicture = Picture(512, 512);
    Submit(encoder, *pPicture, 1);
    // The first picture must be out before the stall begins, or it would occupy a place in the
    // queue and shift the count below.
    ASSERT_TRUE(support::WaitFor([&] { return capture.Count() == 1; }));
    (*control)->bVideoRuntimeStalled = 1;
    // The runtime queues 16 pictures; the 17th finds the queue full.
    for (uint32_t unFrame = 2; unFrame <= 18; ++unFrame)
        Submit(encoder, *pPicture, unFrame);
    // No wait is needed, since the failure is logged within the submitting call. Frames 2 to 17
    // fill the queue and 18 is the one refused.
    EXPECT_TRUE(log.Contains("videoamfenc: Failed on SubmitInput() error [ AMF_INPUT_FULL ]"));
    // The reset is only noted at this point; the next submission carries it out.
    EXPECT_EQ(encoder.GetPendingReset(), ITRLFrameEncoder::ResetLevel_Severe);

    (*control)->bVideoRuntimeStalled = 0;
    // The index 100 lies outside 1 to 18, so the wait below cannot mistake a late queued picture
    // for this one.
    Submit(encoder, *pPicture, 100);
    EXPECT_TRUE(log.Contains("videoamfenc: Terminate encoder for restart"));
    ASSERT_TRUE(support::WaitFor([&] {
        const std::scoped_lock lock(capture.mutex);
        return !capture.frames.empty() && capture.frames.back().unFrameIndex == 100;
    }));
    // The flushed pictures never came out; the first after the restart is a key picture.
    const std::scoped_lock lock(capture.mutex);
    // Frames 1 and 100 only; this also guards the index on the next line.
    ASSERT_EQ(capture.frames.size(), 2u);
    EXPECT_EQ((static_cast<int>(capture.frames[1].bits[4]) >> 1) & 0x3F, 32);
}

struct BitrateCase_t {
    uint64_t ulMaxBitrate; ///< 0 for the runtime's own.
    int64_t nVbvBufferSize;
    bool bWarns;
};

class SecondMakerBitrate : public SecondMakerEncoder,
                           public testing::WithParamInterface<BitrateCase_t> {};

TEST_P(SecondMakerBitrate, TheBufferFollowsTheEncodersHighestBitRate) {
    // The cap is written before activation, so that the encoders are created under it.
    const BitrateCase_t& test = GetParam();
    (*control)->ulVideoRuntimeMaxBitrate = test.ulMaxBitrate;
    videomaker2enc& encoder = Activate(256);
    const gpu::CRef<gpu::ITexture> pPicture = Picture(512, 512);
    Submit(encoder, *pPicture, 1);
    EXPECT_EQ(encoder.GetVbvBufferSize(), test.nVbvBufferSize);
    EXPECT_EQ(log.Contains("AMF Warning: insufficient bitrate/throughput"), test.bWarns);
}

// A cap of 40,000,000 brings the warning but leaves the buffer as it is without a cap. A cap of
// 4,000,000 is below that buffer size, and the result is 3,800,000, 95 percent of the cap.
INSTANTIATE_TEST_SUITE_P(Limits, SecondMakerBitrate,
                         testing::Values(BitrateCase_t{0, 4472222, false},
                                         BitrateCase_t{40000000, 4472222, true},
                                         BitrateCase_t{4000000, 3800000, true}));

TEST_F(SecondMakerEncoder, AKeyFrameRequestGivesAnIdrWithHeaders) {
    videomaker2enc& encoder = Activate(256);
    const gpu::CRef<gpu::ITexture> pPicture = Picture(512, 512);
    Submit(encoder, *pPicture, 1);
    Submit(encoder, *pPicture, 2);
    // Both pictures are out before the request is made, so it can affect frame 3 alone.
    ASSERT_TRUE(support::WaitFor([&] { return capture.Count() == 2; }));
    encoder.ResetVideoStream(ITRLFrameEncoder::ResetLevel_KeyFrame);
    Submit(encoder, *pPicture, 3);
    ASSERT_TRUE(support::WaitFor([&] { return capture.Count() == 3; }));
    const std::scoped_lock lock(capture.mutex);
    // Reads frames without locking, so it relies on the lock taken just above.
    const auto nalType = [&](size_t i) {
        return (static_cast<int>(capture.frames[i].bits[4]) >> 1) & 0x3F;
    };
    EXPECT_EQ(nalType(0), 32);
    // The contrast that gives the test its meaning: an ordinary picture does not start with a
    // video parameter set, so the one on frame 3 comes from the request.
    EXPECT_NE(nalType(1), 32);
    EXPECT_EQ(nalType(2), 32);
    // A key-frame reset is served by the running encoder, unlike the severe reset after a full
    // queue, which recreates it.
    EXPECT_FALSE(log.Contains("Terminate encoder for restart"));
}

} // namespace
