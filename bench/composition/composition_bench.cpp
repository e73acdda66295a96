#include "scenemixer/passes/distortionsurfaces.h"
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
constexpr uint32_t k_lensMeshCode[] = {
#include "lensmesh.vert.inc"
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

/// A draw of an eye's triangles.
struct MeshDraw_t {
    gpu::PipelineState_t state;
    uint32_t unIndexCount = 0;
};

/// The bare pass's shader on the triangles of the lens's mesh that the composition draws, whole
/// and in the mask's band, each eye reading a source of its own size as the composition reads the
/// application's. On the software GPU a triangle costs beside its pixels.
PerEye_t<MeshDraw_t> DescribeLensMeshPass(gpu::IDevice& device, const CDistortionSurfaces& surfaces,
                                          const PerEye_t<COwnedTexture>& sources,
                                          IVRRenderer::Texture& target) {
    PerEye_t<MeshDraw_t> draws;
    for (const EVREye eEye : k_bothEyes) {
        const DistortionSurface_t& surface = surfaces[eEye];
        const CSGMeshBuffers& mesh = surface.warpMesh.buffers;
        gpu::PipelineState_t state = DescribeBarePass(device, *sources[eEye], target);
        state.stages[size_t(gpu::EShaderStage::Vertex)].pShader = device.CreateShader(
            gpu::EShaderStage::Vertex, std::as_bytes(std::span(k_lensMeshCode)));
        const gpu::InputElement_t position{.eFormat = gpu::EFormat::R32G32B32_Float};
        state.pInputLayout = device.CreateInputLayout(std::span(&position, 1));
        state.pVertexBuffer = mesh.GetVertexBuffer()->AsD3D11()->pNative;
        state.unVertexStride = sizeof(VRRenderer::WarpVertex_t);
        state.pIndexBuffer = mesh.GetIndexBuffer()->AsD3D11()->pNative;
        state.viewport = {surface.viewport.flX, surface.viewport.flY, surface.viewport.flWidth,
                          surface.viewport.flHeight};
        draws[eEye] = {std::move(state), mesh.GetIndexCount()};
    }
    return draws;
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

/// Runs the three in turns, and gives the median wall time of the measured work against the
/// floor's. The median processor times, which a loaded machine disturbs less, are details, and so
/// are the measured work against the floor's shader on the lens's mesh, and that against the floor.
bench::Measurement_t CompareWallAndProcessorTimes(const std::function<void()>& measured,
                                                  const std::function<void()>& floor,
                                                  const std::function<void()>& onLensMesh) {
    measured();
    floor();
    onLensMesh();
    std::array<std::vector<double>, 3> wall, processor;
    for (int nRound = 0; nRound < k_nRounds; ++nRound) {
        for (size_t i = 0; const auto* pWork : {&measured, &floor, &onLensMesh}) {
            const Times_t times = Times_t::Of(*pWork);
            wall[i].push_back(times.flWall);
            processor[i++].push_back(times.flProcessor);
        }
    }
    const auto median = [](std::vector<double>& values) { return bench::Percentile(values, 0.5); };
    const double flWall = median(wall[0]), flProcessor = median(processor[0]);
    const double flWallFloor = median(wall[1]), flProcessorFloor = median(processor[1]);
    const double flWallMesh = median(wall[2]), flProcessorMesh = median(processor[2]);
    return {.flMeasured = flWall,
            .flFloor = flWallFloor,
            .details = {{"compose_vs_pass_processor", flProcessor / flProcessorFloor},
                        {"compose_vs_pass_processor_ns", flProcessor},
                        {"compose_vs_pass_processor_floor_ns", flProcessorFloor},
                        {"compose_vs_lens_mesh_pass", flWall / flWallMesh},
                        {"compose_vs_lens_mesh_pass_floor_ns", flWallMesh},
                        {"compose_vs_lens_mesh_pass_processor", flProcessor / flProcessorMesh},
                        {"lens_mesh_pass_vs_pass", flWallMesh / flWallFloor},
                        {"lens_mesh_pass_vs_pass_processor", flProcessorMesh / flProcessorFloor}}};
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
    // In the typed sRGB format that the client library shares an application's textures in.
    for (uint32_t unIndex = 0; unIndex < SharedTextureSet_t::k_unTextureCount; ++unIndex) {
        for (const EVREye eEye : k_bothEyes)
            rig.Submit(eEye, MakeNoise(unWidth / 2, unHeight), unIndex, true);
    }
    rig.FinishOnGpu(1);

    const COwnedTexture source = MakeTexture(rig.renderer, unWidth, unHeight, {},
                                             MakeNoise(unWidth, unHeight).pixels.data());
    const gpu::PipelineState_t barePass = DescribeBarePass(*rig.pDevice, *source, *rig.backBuffer);
    PerEye_t<COwnedTexture> eyeSources;
    for (const EVREye eEye : k_bothEyes) {
        eyeSources[eEye] = MakeTexture(rig.renderer, unWidth / 2, unHeight, {},
                                       MakeNoise(unWidth / 2, unHeight).pixels.data());
    }
    const PerEye_t<MeshDraw_t> lensMeshPass = DescribeLensMeshPass(
        *rig.pDevice, rig.pPasses->GetDistortionSurfaces(), eyeSources, *rig.backBuffer);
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
        },
        [&] {
            for (const EVREye eEye : k_bothEyes) {
                context.SetState(lensMeshPass[eEye].state);
                context.DrawIndexed(lensMeshPass[eEye].unIndexCount);
            }
            context.WaitForIdle();
        });
}
