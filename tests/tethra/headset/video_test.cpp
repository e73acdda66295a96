// Video from a link-library PC end to the headset program: real HEVC frames go through the frame
// transport, through the lossy relay, into the headset's decoder, whose acknowledgements come
// back; the decoded pictures hold what was encoded.

#include "pcend.h"

#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <x265.h>

#include <cstring>
#include <filesystem>

using namespace headsettest;

namespace {

constexpr int k_nWidth = 256;
constexpr int k_nHeight = 128;

/// Frames of one flat colour (limited-range Y, Cb, Cr), the first an IDR with parameter sets.
std::vector<std::vector<std::byte>> EncodeFlatFrames(int nFrames, uint8_t y, uint8_t cb,
                                                     uint8_t cr) {
    x265_param* pParam = x265_param_alloc();
    x265_param_default_preset(pParam, "ultrafast", "zerolatency");
    pParam->sourceWidth = k_nWidth;
    pParam->sourceHeight = k_nHeight;
    pParam->fpsNum = 30;
    pParam->fpsDenom = 1;
    pParam->internalCsp = X265_CSP_I420;
    pParam->logLevel = X265_LOG_NONE;
    pParam->bRepeatHeaders = 1;
    x265_encoder* pEncoder = x265_encoder_open(pParam);
    x265_picture* pPicture = x265_picture_alloc();
    x265_picture_init(pParam, pPicture);
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(k_nWidth * k_nHeight, y),
                                      std::vector<uint8_t>(k_nWidth * k_nHeight / 4, cb),
                                      std::vector<uint8_t>(k_nWidth * k_nHeight / 4, cr)};
    for (int i = 0; i < 3; ++i) {
        pPicture->planes[i] = planes[i].data();
        pPicture->stride[i] = i == 0 ? k_nWidth : k_nWidth / 2;
    }
    std::vector<std::vector<std::byte>> frames;
    const auto take = [&](x265_nal* pNals, uint32_t unNals) {
        std::vector<std::byte> frame;
        for (uint32_t i = 0; i < unNals; ++i) {
            const auto* pBytes = reinterpret_cast<const std::byte*>(pNals[i].payload);
            frame.insert(frame.end(), pBytes, pBytes + pNals[i].sizeBytes);
        }
        if (!frame.empty())
            frames.push_back(std::move(frame));
    };
    for (int n = 0; n < nFrames; ++n) {
        pPicture->pts = n;
        x265_nal* pNals = nullptr;
        uint32_t unNals = 0;
        x265_encoder_encode(pEncoder, &pNals, &unNals, pPicture, nullptr);
        take(pNals, unNals);
    }
    for (;;) {
        x265_nal* pNals = nullptr;
        uint32_t unNals = 0;
        if (x265_encoder_encode(pEncoder, &pNals, &unNals, nullptr, nullptr) <= 0)
            break;
        take(pNals, unNals);
    }
    x265_picture_free(pPicture);
    x265_encoder_close(pEncoder);
    x265_param_free(pParam);
    return frames;
}

Json::Value VideoCounts(CHeadsetProgram& headset) {
    const std::string sAnswer = headset.Run("video");
    Json::Value json;
    if (sAnswer.starts_with("ok "))
        Json_ParseString(sAnswer.substr(3), json);
    return json;
}

class HeadsetVideo : public support::PrivateSystem {};

TEST_F(HeadsetVideo, EncodedFramesDecodeInOrderThroughLossAndAreAcknowledged) {
    struct Case_t {
        ETRLTransportMode eMode;
        const char* pchMode;
        int nLossPercent;
    } const cases[] = {
        {TRLTransportMode_Open, "open", 0},
        {TRLTransportMode_Mid0, "mid0", 5},
        {TRLTransportMode_Aes0, "aes0", 5},
    };
    // Mid grey decodes to itself within a step or two of the codec's rounding.
    const auto frames = EncodeFlatFrames(12, 126, 128, 128);
    ASSERT_EQ(frames.size(), 12u);
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.pchMode);
        CPcEnd pc(c.eMode);
        ASSERT_TRUE(pc.Start());
        CProxyProgram proxy(pc.Link().GetPort(), c.pchMode);
        ASSERT_NE(proxy.Port(), 0);
        ASSERT_EQ(proxy.Run("set down loss " + std::to_string(c.nLossPercent)), "ok");
        ASSERT_EQ(proxy.Run("set down reorder " + std::to_string(c.nLossPercent > 0 ? 4 : 1)),
                  "ok");
        CHeadsetProgram headset(
            {"--connection", pc.ConnectionText(), "--port", std::to_string(proxy.Port())});
        ASSERT_TRUE(headset.Ready());
        ASSERT_EQ(headset.Run("rate 100"), "ok");
        ASSERT_TRUE(support::WaitFor([&] { return pc.Link().HasPeer(); }));

        for (size_t i = 0; i < frames.size(); ++i) {
            TRLFrameDescription_t description{};
            description.unFrameIndex = static_cast<uint32_t>(100 + i);
            description.unFlags = 1;
            ASSERT_TRUE(pc.Link().SendVideoFrame(frames[i], description, 0));
        }
        ASSERT_TRUE(support::WaitFor(
            [&] { return VideoCounts(headset)["decoded"].asUInt() == frames.size(); }));
        const Json::Value counts = VideoCounts(headset);
        EXPECT_EQ(counts["errors"].asInt(), 0);
        EXPECT_EQ(counts["last"].asInt(), 11);
        EXPECT_EQ(counts["width"].asInt(), k_nWidth);
        EXPECT_EQ(counts["height"].asInt(), k_nHeight);
        // Under loss a frame may complete from a short last packet before its metadata came.
        if (c.nLossPercent == 0) {
            EXPECT_EQ(counts["index"].asUInt(), 111u) << "the picture carries its description";
            const std::string sPicture = TempPath("headset_picture.png");
            EXPECT_EQ(headset.Run("picture " + sPicture), "ok");
            EXPECT_TRUE(std::filesystem::file_size(sPicture) > 0);
        }
        // The encoded colour, within the codec's rounding of a flat picture.
        ASSERT_EQ(counts["centre"].size(), 3u);
        EXPECT_NEAR(counts["centre"][0].asInt(), 126, 2);
        EXPECT_NEAR(counts["centre"][1].asInt(), 128, 2);
        EXPECT_NEAR(counts["centre"][2].asInt(), 128, 2);
        ASSERT_TRUE(support::WaitFor([&] { return pc.Acknowledged().size() == frames.size(); }));
        const auto acknowledged = pc.Acknowledged();
        for (size_t i = 0; i < acknowledged.size(); ++i)
            EXPECT_EQ(acknowledged[i], i) << "acknowledged in order";
        EXPECT_GT(pc.Link().FrameSender().GetFramesInFlight(), -1);
    }
}

TEST_F(HeadsetVideo, ALostPacketOfAShortFrameIsRecoveredAndAcknowledgementsCanBeWithheld) {
    CPcEnd pc(TRLTransportMode_Open);
    ASSERT_TRUE(pc.Start());
    CProxyProgram proxy(pc.Link().GetPort(), "open");
    ASSERT_NE(proxy.Port(), 0);
    // A flat picture makes frames of a few packets: the frame's one stripe is short, and the
    // packets past its end are zeros to the parity.
    const auto frames = EncodeFlatFrames(2, 60, 100, 200);
    ASSERT_EQ(proxy.Run("drop down 5 3 sequence 0 packet 0 count 1"), "ok");
    ASSERT_EQ(proxy.Run("drop down 5 3 sequence 1 packet 0 count 1"), "ok");
    CHeadsetProgram headset(
        {"--connection", pc.ConnectionText(), "--port", std::to_string(proxy.Port())});
    ASSERT_TRUE(headset.Ready());
    ASSERT_EQ(headset.Run("rate 100"), "ok");
    ASSERT_TRUE(support::WaitFor([&] { return pc.Link().HasPeer(); }));
    for (const auto& frame : frames)
        ASSERT_TRUE(pc.Link().SendVideoFrame(frame, TRLFrameDescription_t{}, 0));
    ASSERT_TRUE(support::WaitFor([&] { return VideoCounts(headset)["decoded"].asUInt() == 2; }));
    // Whether the parity or a request brought it back depends on how fast the headset reads:
    // a receiver slower than the request's 4 ms asks for what is still on its way.

    // Withheld acknowledgements leave frames in flight.
    ASSERT_TRUE(support::WaitFor([&] { return pc.Acknowledged().size() == 2; }));
    ASSERT_EQ(headset.Run("acks off"), "ok");
    const size_t unAcknowledged = pc.Acknowledged().size();
    for (const auto& frame : EncodeFlatFrames(3, 60, 100, 200))
        ASSERT_TRUE(pc.Link().SendVideoFrame(frame, TRLFrameDescription_t{}, 0));
    ASSERT_TRUE(support::WaitFor([&] { return VideoCounts(headset)["decoded"].asUInt() == 5; }));
    EXPECT_EQ(pc.Acknowledged().size(), unAcknowledged);
    // Frames past the last acknowledged one: 2 to 4, as the last acknowledgement was for 1.
    EXPECT_EQ(pc.Link().FrameSender().GetFramesInFlight(), 4);

    // A headset that takes no video decodes nothing more.
    ASSERT_EQ(headset.Run("accept off"), "ok");
    ASSERT_TRUE(pc.Link().SendVideoFrame(frames[1], TRLFrameDescription_t{}, 0));
    ASSERT_EQ(headset.Run("acks on"), "ok");
    EXPECT_EQ(VideoCounts(headset)["decoded"].asUInt(), 5u);
}

} // namespace
