// A frame of the headset's size, 1024 x 4096 in four tiles, through the first maker's encoder
// and its stand-in, from submit until its bits reach the transport, against x265 alone encoding
// the same picture with the same settings; and from submit through the frame transport, the
// link and the headset stand-in's decoder, against x265 and libde265 alone.

#include "support/figure.h"
#include "support/motion/pannedpicture.h"
#include "support/privatefolders.h"
#include "tethra/encoderondevice.h"

#include "lossyproxy/clossyrelay.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/trlvideostallwatch.h"
#include "tethra/driver_tethra/video/videomaker1enc.h"
#include "tethraheadset/ctethraheadset.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/library.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"

#include <libde265/de265.h>
#include <x265.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace benchtethra;

constexpr int k_nFrames = 4;
constexpr int k_nRounds = 5;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// A frame with the insets in the middle of each eye's view.
TRLFrameDescription_t DescribeFrame(uint32_t unFrame) {
    TRLFrameDescription_t description{};
    description.unFrameIndex = unFrame;
    description.unSpatialEncodingMode = 2;
    for (TRLFrameDescription_t::EyeWindow_t& window : description.eyeWindows)
        window = {.sWindowX = 512, .sWindowY = 512, .sRegionWidth = 2048, .sRegionHeight = 2048};
    return description;
}

/// Submits frames, at most three in flight, until unCount more have reached the transport.
void Encode(videomaker1enc& encoder, encodertest::CFrameSender& sender, gpu::ITexture& picture,
            uint32_t& unFrame, size_t unCount) {
    const size_t unTarget = sender.FrameCount() + unCount;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sender.FrameCount() < unTarget) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the encoder put out no frames");
        if (encoder.GetFramesInFlight() < 3)
            encoder.SubmitFrame(&picture, DescribeFrame(unFrame++), 11111);
        else
            sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::seconds(1));
    }
}

/// x265 with the stand-in's settings, on the picture's luma and colourless chroma.
class CX265Alone {
public:
    CX265Alone()
        : m_pParam(x265_param_alloc()),
          m_luma(support::PannedPicture(k_unWidth, k_unHeight, 0, 0, k_unWidth)),
          m_chroma(k_unWidth * k_unHeight / 4, 128) {
        x265_param_default_preset(m_pParam, "ultrafast", "zerolatency");
        m_pParam->logLevel = X265_LOG_NONE;
        m_pParam->sourceWidth = k_unWidth;
        m_pParam->sourceHeight = k_unHeight;
        m_pParam->fpsNum = 90;
        m_pParam->fpsDenom = 1;
        m_pParam->frameNumThreads = 1;
        m_pParam->numaPools = "none";
        m_pParam->keyframeMax = -1;
        m_pParam->bRepeatHeaders = 1;
        m_pParam->rc.aqMode = X265_AQ_VARIANCE;
        m_pParam->rc.aqStrength = 0.01f;
        m_pParam->rc.rateControlMode = X265_RC_ABR;
        // The encoder's rate control at its starting estimate of 200 Mbit/s at 90 Hz, in kbit.
        m_pParam->rc.bitrate = 200000;
        m_pParam->rc.vbvMaxBitrate = 230000;
        m_pParam->rc.vbvBufferSize = 230000 / 90;
        m_pEncoder = x265_encoder_open(m_pParam);
        x265_picture_init(m_pParam, &m_picture);
        m_picture.planes[0] = m_luma.data();
        m_picture.planes[1] = m_picture.planes[2] = m_chroma.data();
        m_picture.stride[0] = k_unWidth;
        m_picture.stride[1] = m_picture.stride[2] = k_unWidth / 2;
    }
    ~CX265Alone() {
        x265_encoder_close(m_pEncoder);
        x265_param_free(m_pParam);
    }
    CX265Alone(const CX265Alone&) = delete;
    CX265Alone& operator=(const CX265Alone&) = delete;

    /// The next picture of the stream as an Annex B access unit.
    std::vector<std::byte> Encode() {
        x265_nal* pNals = nullptr;
        uint32_t unNals = 0;
        x265_encoder_encode(m_pEncoder, &pNals, &unNals, &m_picture, nullptr);
        std::vector<std::byte> bits;
        for (uint32_t i = 0; i < unNals; ++i) {
            const auto* pBytes = reinterpret_cast<const std::byte*>(pNals[i].payload);
            bits.insert(bits.end(), pBytes, pBytes + pNals[i].sizeBytes);
        }
        return bits;
    }

private:
    x265_param* m_pParam;
    x265_encoder* m_pEncoder = nullptr;
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_chroma;
    x265_picture m_picture{};
};

double EncodeWithX265Alone() {
    CX265Alone x265;
    // The stream's key picture first, as the encoder's stream is past its own; then, since the
    // stand-in holds a picture until the next comes, one more in gives as many out.
    (void)x265.Encode();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i <= k_nFrames; ++i)
        (void)x265.Encode();
    return MillisecondsSince(start) / k_nFrames;
}

/// The bare machine's way from a picture to a decoded one: x265 encodes it, libde265 decodes it.
double EncodeAndDecodeAlone() {
    CX265Alone x265;
    de265_decoder_context* pDecoder = de265_new_decoder();
    const auto decode = [&](const std::vector<std::byte>& bits) {
        de265_push_data(pDecoder, bits.data(), static_cast<int>(bits.size()), 0, nullptr);
        de265_push_end_of_frame(pDecoder);
        int nMore = 1;
        bool bDecoded = false;
        while (nMore != 0 && !bDecoded) {
            const de265_error eError = de265_decode(pDecoder, &nMore);
            bDecoded = de265_get_next_picture(pDecoder) != nullptr;
            if (eError == DE265_ERROR_WAITING_FOR_INPUT_DATA || !de265_isOK(eError))
                break;
        }
        if (!bDecoded)
            throw std::runtime_error("libde265 decoded nothing");
    };
    decode(x265.Encode());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < k_nFrames; ++i)
        decode(x265.Encode());
    const double flMilliseconds = MillisecondsSince(start) / k_nFrames;
    de265_free_decoder(pDecoder);
    return flMilliseconds;
}

/// What the headset did with the frames that it was handed, for a figure that failed.
std::string DescribeVideo(const CHeadsetVideo::Counts_t& counts) {
    return std::to_string(counts.unFramesSubmitted) + " frames whole, " +
           std::to_string(counts.unKeyFrames) + " starting a stream, " +
           std::to_string(counts.unFramesBeforeKey) + " passed over before one, " +
           std::to_string(counts.unDecodeErrors) + " not decoded, " +
           std::to_string(counts.unResets) + " resets";
}

/// The PC's end of the link, as far as the session's video goes: the headset's acknowledgements
/// feed the session's stall watch, which each frame asks before it goes to the encoder.
class CVideoPcOwner final : public ITRLLinkOwner {
public:
    bool IsServerSide() const override { return true; }
    void OnMessage(const TRLRecord_t&, TRLDataLink&) override {}
    TRLDataLink* GetFirstDataLink() override { return pLink; }
    void OnFrameAck(const TRLRecord_t& record) override {
        stallWatch.OnFrameAck(record.header.usSequence, TRLGetMicroseconds32());
    }

    TRLDataLink* pLink = nullptr;
    TRLVideoStallWatch stallWatch;
};

BENCH_FIGURE(tethra_encode_ms, 3) {
    EncoderOnDevice_t encoding;
    videomaker1enc& encoder = *encoding.pEncoder;
    const gpu::CRef<gpu::ITexture>& pPicture = encoding.pPicture;
    encodertest::CFrameSender& sender = encoding.headset.encoderSession.sender;
    uint32_t unFrame = 1;
    Encode(encoder, sender, *pPicture, unFrame, 2);

    bench::Measurement_t result = bench::CompareInTurns(
        [&] {
            const auto start = std::chrono::steady_clock::now();
            Encode(encoder, sender, *pPicture, unFrame, k_nFrames);
            return MillisecondsSince(start) / k_nFrames;
        },
        EncodeWithX265Alone, k_nRounds);
    result.pchUnit = "ms";
    return result;
}

/// The present thread's time in SubmitFrame for a frame whose conversion passes it has just
/// recorded, as in the compositor's present, against recording the copy of that frame and sending
/// it to the GPU: what the submit must do before it hands the frame on.
BENCH_FIGURE(tethra_submit_frame_ms, 4) {
    EncoderOnDevice_t encoding;
    videomaker1enc& encoder = *encoding.pEncoder;
    encodertest::CFrameSender& sender = encoding.headset.encoderSession.sender;
    gpu::IContext& context = encoding.pDevice->GetImmediateContext();
    CompositorFrame_t frame(*encoding.pDevice);
    gpu::ITexture& target = *frame.passes.Target();
    const gpu::CRef<gpu::ITexture> pSlot = encoding.pDevice->CreateTexture(
        {.unWidth = k_unWidth, .unHeight = k_unHeight, .eFormat = gpu::EFormat::NV12});
    if (!pSlot)
        throw std::runtime_error("no copy texture");
    uint32_t unFrame = 1;
    Encode(encoder, sender, target, unFrame, 2);

    // Each frame starts with the GPU idle and the encoder below three frames in flight, so that
    // both sides find the same machine.
    const auto present = [&](const std::function<void()>& submit) {
        while (encoder.GetFramesInFlight() >= 3)
            if (sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::seconds(60)).empty())
                throw std::runtime_error("the encoder put out no frames");
        context.WaitForIdle();
        frame.Draw(context);
        const auto start = std::chrono::steady_clock::now();
        submit();
        return MillisecondsSince(start);
    };
    bench::Measurement_t result = bench::CompareInTurns(
        [&] {
            return present([&] { encoder.SubmitFrame(&target, DescribeFrame(unFrame++), 11111); });
        },
        [&] {
            return present([&] {
                context.CopyResource(*pSlot, target);
                context.Flush();
            });
        },
        15);
    result.pchUnit = "ms";
    return result;
}

/// Frames of the headset's size submitted as the present thread would at 90 Hz, until the
/// headset stand-in in this process has decoded them: the encoder, the frame transport with both
/// parities, AES0 over loopback, the headset's frame reception and libde265; against x265 and
/// libde265 alone on the same picture. With a loss rate, the lossy relay drops that share of the
/// datagrams from the PC to the headset, and the details give the frames decoded a second and
/// the 90th percentile of present to decoded, under sName.
bench::Measurement_t MeasurePresentToDecoded(std::optional<double> flLossPercent,
                                             const std::string& sName, size_t unFramesARound) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Aes0);
    if (!key)
        throw std::runtime_error("no random bytes for the key");
    CVideoPcOwner owner;
    TRLDataLinkUDP link(owner, true, "", "", TRLTransportMode_Aes0);
    owner.pLink = &link;
    if (link.InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0) != 0 ||
        link.Init() != 0)
        throw std::runtime_error("the link did not start");
    std::optional<CLossyRelay> relay;
    if (flLossPercent) {
        relay.emplace(TRLTransportMode_Aes0, 48);
        relay->Impairment(CLossyRelay::Direction_Down)
            .SetSettings({.flLossPercent = *flLossPercent});
        if (!relay->Start(0, *os::UdpAddress_t::Parse("127.0.0.1", link.GetPort())))
            throw std::runtime_error("the lossy relay did not start");
    }
    CTethraHeadset::Options_t options;
    options.connection.usPortB = relay ? relay->FrontPort() : link.GetPort();
    options.connection.eMode = TRLTransportMode_Aes0;
    options.connection.sKeyPart = std::string(key->KeyPart());
    CTethraHeadset headset(std::move(options));
    if (!headset.Start())
        throw std::runtime_error("the headset did not start");
    // The encoder's output thread sends into the link until the encoder is torn down: it goes
    // first, while the link, the relay and the headset still stand.
    EncoderOnDevice_t encoding;
    const os::CDeadline greeted(std::chrono::seconds(10));
    // Its tracking record greets the link, which takes it as the peer.
    while (!link.HasPeer()) {
        if (greeted.HasPassed())
            throw std::runtime_error("the link never took the headset as its peer");
        headset.RequestTracking();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    encoding.headset.encoderSession.pLinkSender = &link.FrameSender();

    // Frames are submitted as the present thread would at 90 Hz, skipped while three are in
    // the encoder; each decoded picture's description tells which submit it came from.
    constexpr auto k_period = std::chrono::microseconds(11111);
    std::map<uint32_t, std::chrono::steady_clock::time_point> submitted;
    uint32_t unFrame = 1;
    int64_t nLastIndex = -1;
    auto nextSubmit = std::chrono::steady_clock::now();
    std::vector<double> allLatencies;
    double flSeconds = 0;
    const auto run = [&](size_t unFrames) {
        // Frames of the round before that were still on their way while the floor ran are not
        // this round's: their time would hold the floor's.
        submitted.clear();
        // No frames went out while the floor ran, so the headset had none to accept: the stall
        // watch counts from the round's start, as from a connection.
        owner.stallWatch.Restart(TRLGetMicroseconds32());
        std::vector<double> latencies;
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(60);
        while (latencies.size() < unFrames) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline)
                throw std::runtime_error("the headset decoded " + std::to_string(latencies.size()) +
                                         " of " + std::to_string(unFrames) + " frames in 60 s (" +
                                         DescribeVideo(headset.Video().GetCounts()) + ")");
            const int64_t nIndex = headset.Video().GetCounts().nLastFrameIndex;
            if (nIndex != nLastIndex && nIndex >= 0) {
                nLastIndex = nIndex;
                const auto found = submitted.find(static_cast<uint32_t>(nIndex));
                if (found != submitted.end())
                    latencies.push_back(MillisecondsSince(found->second));
            }
            if (now >= nextSubmit) {
                nextSubmit += k_period;
                if (encoding.pEncoder->GetFramesInFlight() < 3) {
                    // A headset that lost its stream's start decodes nothing until a key frame.
                    if (owner.stallWatch.OnFrameSubmit(TRLGetMicroseconds32()))
                        encoding.pEncoder->ResetVideoStream(ITRLFrameEncoder::ResetLevel_KeyFrame);
                    TRLFrameDescription_t description{};
                    description.unFrameIndex = unFrame++;
                    description.unSpatialEncodingMode = 2;
                    submitted[description.unFrameIndex] = now;
                    encoding.pEncoder->SubmitFrame(encoding.pPicture.Get(), description, 11111);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        flSeconds += MillisecondsSince(start) / 1000;
        allLatencies.insert(allLatencies.end(), latencies.begin(), latencies.end());
        return bench::Percentile(latencies, 0.5);
    };
    (void)run(3);
    allLatencies.clear();
    flSeconds = 0;

    bench::Measurement_t result =
        bench::CompareInTurns([&] { return run(unFramesARound); }, EncodeAndDecodeAlone, k_nRounds);
    result.pchUnit = "ms";
    if (flLossPercent) {
        result.details = {
            {sName + "_frames_per_second", static_cast<double>(allLatencies.size()) / flSeconds},
            {sName + "_p90_ms", bench::Percentile(allLatencies, 0.9)}};
    }
    headset.Stop();
    return result;
}

} // namespace

/// The frame's way from present to decoded on a link that loses nothing. The encoder's engine and
/// the headset's decoder run on threads of their own, each frame's beside the next one's, and the
/// link adds some microseconds a datagram, where the floor encodes and decodes one after the other
/// on one thread: the way is at most the floor.
BENCH_FIGURE(tethra_present_to_decoded_ms, 1) {
    return MeasurePresentToDecoded(std::nullopt, "", k_nFrames);
}

// The same through the lossy relay, which drops 1 %, 5 % or 20 % of the datagrams to the headset:
// the figure is the median, the details the frames decoded a second and the 90th percentile.
// A stripe's two parities mend up to two losses among its packets without a round trip, which at
// 1 % and 5 % leaves the frame at the lossless limit. At 20 % a stripe often loses more than two,
// and the frame waits for the headset's request and the packets sent again, or is dropped: twice
// the lossless limit, a frame's own time again.
BENCH_FIGURE(tethra_loss_1_percent_ms, 1) {
    return MeasurePresentToDecoded(1, "tethra_loss_1_percent", 20);
}

BENCH_FIGURE(tethra_loss_5_percent_ms, 1) {
    return MeasurePresentToDecoded(5, "tethra_loss_5_percent", 20);
}

BENCH_FIGURE(tethra_loss_20_percent_ms, 2) {
    return MeasurePresentToDecoded(20, "tethra_loss_20_percent", 20);
}
