/*
 * Compares the processor time of recording one draw through the gpu layer with that of recording
 * it in hand-written Vulkan. Both scenes offer Record and Reset, and one template drives either,
 * with only Record inside the clock. After warm-up rounds the two take turns, so slow drift of the
 * machine touches both, and the medians are returned. The run fails if the layer's pipeline or
 * allocation counts change once it is warm.
 */
#include "rawvulkan.h"
#include "support/figure.h"

#include <stdexcept>

using namespace gpu;

namespace {

constexpr int k_nWarmUpRounds = 20;
constexpr int k_nRounds = 101;

class CLayerScene {
public:
    explicit CLayerScene(IDevice& device)
        : m_context(device.GetImmediateContext()),
          m_pConstants(device.CreateBuffer(
              {.unSize = sizeof(Transform_t), .unBindFlags = Bind_ConstantBuffer})) {
        for (auto& pView : m_textures)
            pView = device.CreateShaderResourceView(*CreateSceneTexture(device, 0));
        PipelineState_t state{.viewport = {.flWidth = k_unSize, .flHeight = k_unSize}};
        // The binding is by reference, so writes to vertex and pixel land in state; the compute
        // stage keeps its defaults.
        auto& [vertex, pixel, compute] = state.stages;
        vertex.pShader =
            device.CreateShader(EShaderStage::Vertex, std::as_bytes(std::span(k_vertexCode)));
        vertex.constantBuffers[0] = m_pConstants;
        pixel.pShader =
            device.CreateShader(EShaderStage::Pixel, std::as_bytes(std::span(k_pixelCode)));
        state.renderTargets[0] = device.CreateRenderTargetView(*CreateSceneTexture(device, 0));
        m_context.SetState(state);
    }

    void Record() {
        for (uint32_t i = 0; i < k_unDraws; ++i) {
            const Transform_t transform = GetTransform(i);
            // One constant buffer serves all draws, so its update must come before the draw that
            // reads it.
            m_context.UpdateBuffer(*m_pConstants, 0, std::as_bytes(std::span(transform)));
            m_context.SetShaderResources(EShaderStage::Pixel, 0,
                                         std::array{m_textures[i % k_unTextures].Get()});
            m_context.Draw(3);
        }
    }

    void Reset() { m_context.WaitForIdle(); }

private:
    IContext& m_context;
    CRef<IBuffer> m_pConstants;
    std::array<CRef<IShaderResourceView>, k_unTextures> m_textures;
};

// Reset runs after the clock has stopped, yet before the next sample starts. A Record of 2,000,000
// ticks gives 2000 per draw.
template <typename Scene>
double TimeOneDraw(Scene& scene) {
    const int64_t nStart = os::GetTicks();
    scene.Record();
    const int64_t nElapsed = os::GetTicks() - nStart;
    scene.Reset();
    return static_cast<double>(nElapsed) / k_unDraws;
}

} // namespace

BENCH_FIGURE(draw_vs_vulkan, 2) {
    const auto pDevice = CreateDevice();
    if (!pDevice)
        throw std::runtime_error("There is no Vulkan device");
    CLayerScene layer(*pDevice);
    CRawVulkanScene raw(*pDevice);
    for (int i = 0; i < k_nWarmUpRounds; ++i) {
        TimeOneDraw(layer);
        TimeOneDraw(raw);
    }

    const auto warm = pDevice->GetStatistics();
    std::vector<double> layerTimes, rawTimes;
    for (int i = 0; i < k_nRounds; ++i) {
        layerTimes.push_back(TimeOneDraw(layer));
        rawTimes.push_back(TimeOneDraw(raw));
    }
    const auto later = pDevice->GetStatistics();
    if (later.ulPipelines != warm.ulPipelines || later.ulAllocations != warm.ulAllocations)
        throw std::runtime_error("A pipeline or memory was made in the steady state");
    // The median of 101 samples is hardly moved by a few interrupted rounds.
    return {bench::Percentile(layerTimes, 0.5), bench::Percentile(rawTimes, 0.5)};
}
