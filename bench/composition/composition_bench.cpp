#include "scenemixer/passes/passsupport.h"
#include "support/composition/compositionrig.h"
#include "support/figure.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"

#include <ctime>
#include <functional>
#include <random>

using namespace vr;

namespace {

constexpr int k_nRounds = 201;

constexpr uint32_t k_vertexCode[] = {
#include "fullscreen.vert.inc"
};
constexpr uint32_t k_pixelCode[] = {
#include "threetaps.frag.inc"
};

Image_t MakeNoise(uint32_t unWidth, uint32_t unHeight) {
    Image_t image{unWidth, unHeight,
                  std::vector<uint8_t>(unWidth * unHeight * Image_t::k_unPixelSize)};
    std::ranges::generate(image.pixels, std::minstd_rand());
    return image;
}

gpu::PipelineState_t DescribeBarePass(gpu::IDevice& device, IVRRenderer::Texture& source,
                                      IVRRenderer::Texture& target) {
    gpu::PipelineState_t state;
    state.stages[size_t(gpu::EShaderStage::Vertex)].pShader =
        device.CreateShader(gpu::EShaderStage::Vertex, std::as_bytes(std::span(k_vertexCode)));
    auto& pixel = state.stages[size_t(gpu::EShaderStage::Pixel)];
    pixel.pShader =
        device.CreateShader(gpu::EShaderStage::Pixel, std::as_bytes(std::span(k_pixelCode)));
    pixel.shaderResources[0] = source.AsD3D11()->pShaderResourceView;
    pixel.samplers[0] = device.CreateSamplerState({});
    state.pRasterizerState = device.CreateRasterizerState({.eCullMode = gpu::ECullMode::Nothing});
    state.renderTargets[0] = target.AsD3D11()->pRenderTargetView;
    state.viewport = {0, 0, float(target.unWidth), float(target.unHeight)};
    return state;
}

double GetProcessorTicks() {
    timespec time;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e9 + static_cast<double>(time.tv_nsec);
}

/// The wall time of one call, and the processor time of all of this process's threads meanwhile,
/// the software GPU's with them, in nanoseconds.
struct Times_t {
    double flWall, flProcessor;

    static Times_t Of(const std::function<void()>& work) {
        const double flWallStart = static_cast<double>(os::GetTicks());
        const double flProcessorStart = GetProcessorTicks();
        work();
        return {static_cast<double>(os::GetTicks()) - flWallStart,
                GetProcessorTicks() - flProcessorStart};
    }
};

/// Runs the two in turns, and gives the median wall time of each; the median processor times,
/// which a loaded machine disturbs less, are details.
bench::Measurement_t CompareWallAndProcessorTimes(const std::function<void()>& measured,
                                                  const std::function<void()>& floor) {
    measured();
    floor();
    std::vector<double> wall, wallFloor, processor, processorFloor;
    for (int nRound = 0; nRound < k_nRounds; ++nRound) {
        const Times_t measuredTimes = Times_t::Of(measured), floorTimes = Times_t::Of(floor);
        wall.push_back(measuredTimes.flWall);
        processor.push_back(measuredTimes.flProcessor);
        wallFloor.push_back(floorTimes.flWall);
        processorFloor.push_back(floorTimes.flProcessor);
    }
    const double flProcessor = bench::Percentile(processor, 0.5);
    const double flProcessorFloor = bench::Percentile(processorFloor, 0.5);
    return {.flMeasured = bench::Percentile(wall, 0.5),
            .flFloor = bench::Percentile(wallFloor, 0.5),
            .details = {{"compose_vs_pass_processor", flProcessor / flProcessorFloor},
                        {"compose_vs_pass_processor_ns", flProcessor},
                        {"compose_vs_pass_processor_floor_ns", flProcessorFloor}}};
}

} // namespace

/// A frame of the asynchronous cycle with the default settings, from recording until the GPU is
/// done.
BENCH_FIGURE(compose_vs_pass, 1.5) {
    const auto serverProcess =
        support::StartProgram({support::RuntimePath("bin/linux64/trackhub")});
    support::CServerConnection server;
    support::CCompositionRig rig;
    rig.StartPasses();
    const uint32_t unWidth = rig.backBuffer->unWidth;
    const uint32_t unHeight = rig.backBuffer->unHeight;
    for (uint32_t unIndex = 0; unIndex < SharedTextureSet_t::k_unTextureCount; ++unIndex) {
        for (const EVREye eEye : k_bothEyes)
            rig.Submit(eEye, MakeNoise(unWidth / 2, unHeight), unIndex);
    }
    rig.FinishOnGpu(1);

    const COwnedTexture source = MakeTexture(rig.renderer, unWidth, unHeight, {},
                                             MakeNoise(unWidth, unHeight).pixels.data());
    const gpu::PipelineState_t barePass = DescribeBarePass(*rig.pDevice, *source, *rig.backBuffer);
    gpu::IContext& context = rig.pDevice->GetImmediateContext();
    return CompareWallAndProcessorTimes(
        [&] {
            rig.Record();
            rig.Execute();
        },
        [&] {
            context.SetState(barePass);
            context.Draw(3);
            context.WaitForIdle();
        });
}
