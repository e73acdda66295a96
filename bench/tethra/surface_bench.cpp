// The streamed headset's frame work on the PC: the conversion of a frame into the encoder's
// planes, and how close the frame pacing wakes to its target.

#include "support/figure.h"

#include "tethra/driver_tethra/devices/trlframepacer.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/video/trlencodepasses.h"

#include "os/clock.h"

#include <stdexcept>
#include <vector>

namespace {

// The headset's frame: four 1024-pixel tiles in a column.
constexpr uint32_t k_unTile = 1024;
constexpr uint32_t k_unFrameWidth = k_unTile;
constexpr uint32_t k_unFrameHeight = 4 * k_unTile;
constexpr uint32_t k_unLayerSize = 2048;

TRLLayerConstants_t LayerConstants(uint32_t unEye) {
    return {.textureBounds = {0, 0, 1, 1},
            .debugRegionColor = {1, 1, 1, 1},
            .encoderWidth = k_unFrameWidth,
            .encoderHeight = k_unFrameHeight,
            .eyeIndex = static_cast<float>(unEye),
            .encodeWidth = k_unTile,
            .encodeHeight = k_unTile,
            .foveationWindowX = (k_unLayerSize - k_unTile) / 2,
            .foveationWindowY = (k_unLayerSize - k_unTile) / 2,
            .regionWidth = k_unLayerSize,
            .regionHeight = k_unLayerSize,
            .layoutMode = 0,
            .primaryLayer = 1};
}

/// How late, in microseconds, a wait for a time 5.3 ms ahead returned.
double WakeError(const std::function<void(int64_t)>& waitUntilTicks) {
    const int64_t nTarget = os::GetTicks() + 5'300'000;
    waitUntilTicks(nTarget);
    return static_cast<double>(os::GetTicks() - nTarget) / 1000;
}

} // namespace

/// Both conversion passes of one layer at the headset's frame size, against a copy of the frame.
BENCH_FIGURE(tethra_convert_ms, 200) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    if (!pDevice)
        throw std::runtime_error("no GPU device");
    TRLEncodePasses passes("");
    if (!passes.CreateTarget(*pDevice, k_unFrameWidth, k_unFrameHeight, false))
        throw std::runtime_error("no encode target");
    passes.CreateDrawResources(*pDevice);
    TRLSwapTextureEntry_t layer;
    layer.pTexture = pDevice->CreateTexture({.unWidth = k_unLayerSize,
                                             .unHeight = k_unLayerSize,
                                             .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                             .unBindFlags = gpu::Bind_ShaderResource});
    layer.views[0] = pDevice->CreateShaderResourceView(*layer.pTexture);
    const gpu::CRef<gpu::ITexture> pCopy = pDevice->CreateTexture(
        {.unWidth = k_unFrameWidth, .unHeight = k_unFrameHeight, .eFormat = gpu::EFormat::NV12});
    if (!layer.views[0] || !pCopy)
        throw std::runtime_error("no layer texture");
    gpu::IContext& context = pDevice->GetImmediateContext();

    bench::Measurement_t result = bench::CompareTimes(
        [&] {
            passes.DrawLayer(context, 0, LayerConstants, &layer, &layer);
            context.WaitForIdle();
        },
        [&] {
            context.CopyResource(*pCopy, *passes.Target());
            context.WaitForIdle();
        },
        1, 5);
    result.flMeasured /= 1e6;
    result.flFloor /= 1e6;
    result.pchUnit = "ms";
    return result;
}

/// The pacing's wait for a frame's start, against an absolute clock_nanosleep to the same time.
BENCH_FIGURE(tethra_pacing_wake_error_us, 2) {
    bench::Measurement_t result = bench::CompareInTurns(
        [] {
            return WakeError([](int64_t nTicks) {
                TRLWaitForFrameStart(static_cast<uint32_t>(nTicks / 1000), TRLGetMicroseconds32);
            });
        },
        [] { return WakeError(os::SleepUntilTicks); }, 101);
    result.pchUnit = "us";
    return result;
}
