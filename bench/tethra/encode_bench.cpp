// A frame of the headset's size, 1024 x 4096 in four tiles, through the first maker's encoder
// and its stand-in, from submit until its bits reach the transport, against x265 alone encoding
// the same picture with the same settings.

#include "support/figure.h"
#include "support/motion/pannedpicture.h"
#include "support/privatefolders.h"
#include "tethra/video/encoderfakes.h"

#include "tethra/driver_tethra/video/videomaker1enc.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/library.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"

#include <x265.h>

#include <chrono>
#include <stdexcept>

namespace {

constexpr int32_t k_nTile = 1024;
constexpr uint32_t k_unWidth = 1024;
constexpr uint32_t k_unHeight = 4096;
constexpr int k_nFrames = 4;
constexpr int k_nRounds = 5;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

/// Submits frames, at most three in flight, until unCount more have reached the transport.
void Encode(videomaker1enc& encoder, encodertest::CFrameSender& sender, gpu::ITexture& picture,
            uint32_t& unFrame, size_t unCount) {
    const size_t unTarget = sender.FrameCount() + unCount;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sender.FrameCount() < unTarget) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the encoder put out no frames");
        TRLFrameDescription_t description{};
        description.unFrameIndex = unFrame++;
        description.unSpatialEncodingMode = 2;
        for (TRLFrameDescription_t::EyeWindow_t& window : description.eyeWindows)
            window = {
                .sWindowX = 512, .sWindowY = 512, .sRegionWidth = 2048, .sRegionHeight = 2048};
        if (encoder.GetFramesInFlight() < 3)
            encoder.SubmitFrame(&picture, description, 11111);
        else
            sender.WaitForFrames(sender.FrameCount() + 1, std::chrono::seconds(1));
    }
}

/// x265 with the stand-in's settings, on the picture's luma and colourless chroma.
double EncodeWithX265Alone() {
    x265_param* pParam = x265_param_alloc();
    x265_param_default_preset(pParam, "ultrafast", "zerolatency");
    pParam->logLevel = X265_LOG_NONE;
    pParam->sourceWidth = k_unWidth;
    pParam->sourceHeight = k_unHeight;
    pParam->fpsNum = 90;
    pParam->fpsDenom = 1;
    pParam->frameNumThreads = 1;
    pParam->numaPools = "none";
    pParam->keyframeMax = -1;
    pParam->bRepeatHeaders = 1;
    pParam->rc.aqMode = X265_AQ_VARIANCE;
    pParam->rc.aqStrength = 0.01f;
    pParam->rc.rateControlMode = X265_RC_ABR;
    // The encoder's rate control at its starting estimate of 200 Mbit/s at 90 Hz, in kbit.
    pParam->rc.bitrate = 200000;
    pParam->rc.vbvMaxBitrate = 230000;
    pParam->rc.vbvBufferSize = 230000 / 90;
    x265_encoder* pEncoder = x265_encoder_open(pParam);
    std::vector<uint8_t> luma = support::PannedPicture(k_unWidth, k_unHeight, 0, 0, k_unWidth);
    std::vector<uint8_t> chroma(k_unWidth * k_unHeight / 4, 128);
    x265_picture picture;
    x265_picture_init(pParam, &picture);
    picture.planes[0] = luma.data();
    picture.planes[1] = picture.planes[2] = chroma.data();
    picture.stride[0] = k_unWidth;
    picture.stride[1] = picture.stride[2] = k_unWidth / 2;
    x265_nal* pNals = nullptr;
    uint32_t unNals = 0;
    // The stream's key picture first, as the encoder's stream is past its own; then, since the
    // stand-in holds a picture until the next comes, one more in gives as many out.
    x265_encoder_encode(pEncoder, &pNals, &unNals, &picture, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i <= k_nFrames; ++i)
        x265_encoder_encode(pEncoder, &pNals, &unNals, &picture, nullptr);
    const double flMilliseconds = MillisecondsSince(start);
    x265_encoder_close(pEncoder);
    x265_param_free(pParam);
    return flMilliseconds / k_nFrames;
}

} // namespace

BENCH_FIGURE(tethra_encode_ms, 3) {
    auto library = os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvEncodeAPI64.so"));
    if (!library)
        throw std::runtime_error("the encoder library's stand-in is missing");
    library->Leak();
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice({});
    if (!pDevice)
        throw std::runtime_error("no GPU device");
    CPropertyManager properties;
    CPathManager_Server paths{properties};
    fakes::CDeviceSession session(properties, paths);
    encodertest::CHeadset headset(session);
    videomaker1enc encoder(headset);
    if (!encoder.Initialize(0, pDevice.Get(), &pDevice->GetImmediateContext()))
        throw std::runtime_error("the encoder did not start");
    encoder.SetLayoutMode(TRLLayout_FourTilesInAColumn);
    encoder.ApplyLayoutLimits();
    int32_t nWidth = k_nTile, nHeight = k_nTile;
    encoder.SetEncodeSize(nWidth, nHeight);
    const gpu::CRef<gpu::ITexture> pPicture =
        support::MakePannedTexture(*pDevice, k_unWidth, k_unHeight, 0, 0, gpu::EFormat::NV12);
    encodertest::CFrameSender& sender = headset.encoderSession.sender;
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
