/*
 * Estimates how many megapixels per second an application could draw, by timing repeated draws of
 * a textured grid into a multisampled target. Initialize must succeed first: it sets up a
 * renderer, the constants, the grid, the states and four textures painted on the CPU. Measure puts
 * a GPU timestamp before and after each Draw, waits until the GPU is idle and reduces the
 * intervals to one typical time. Draw makes the targets when they are missing. Measure returns 0
 * for a failure and at least 1 otherwise.
 */
#include "scenemixer/output/gpumeasurementrenderer.h"

#include "vrcommon/vrrenderer/d3d11/gputiming.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <numeric>
#include <random>

namespace {

constexpr uint32_t k_unTargetSize = 2048;
constexpr uint32_t k_unTextureSize = 1024;
constexpr uint32_t k_unGridCells = 40; ///< Along each side.
// Each draw uses two timestamps. GetTypicalDrawMs needs seven draws or more, as five must remain
// once the first and the last are dropped.
constexpr uint32_t k_unDraws = CGpuTiming::k_unMaxEvents / 2;

/// An application's pixel is taken to cost five of these.
constexpr float k_flApplicationShare = 0.2f;

struct GridVertex_t {
    float flX, flY, flU, flV;
};

/// As in gpumeasurement.frag.
struct MeasurementConstants_t {
    using Vector_t = std::array<float, 4>;
    struct Light_t {
        Vector_t position;
        Vector_t color;
    };

    Vector_t eyePosition{0.5f, 0.5f, 1.0f, 1.0f};
    Vector_t ambientColor{0.05f, 0.05f, 0.06f, 0.0f};
    Vector_t fogColor{0.3f, 0.35f, 0.4f, 0.0f};
    Vector_t shadowTapOffset{0.001f, 0.002f, 0.0f, 0.0f};
    float flSpecularPower = 24.0f;
    float flFogDensity = 0.2f;
    float flSwayRadius = 0.1f;
    float flSeconds = 0.0f;
    // Four lights are given values; the other nineteen are zero in position and color.
    std::array<Light_t, 23> lights{{{{0.2f, 0.2f, 0.5f, 1.0f}, {0.9f, 0.5f, 0.3f, 0.0f}},
                                    {{0.8f, 0.2f, 0.4f, 1.0f}, {0.3f, 0.9f, 0.5f, 0.0f}},
                                    {{0.2f, 0.8f, 0.3f, 1.0f}, {0.5f, 0.3f, 0.9f, 0.0f}},
                                    {{0.8f, 0.8f, 0.6f, 1.0f}, {0.7f, 0.7f, 0.7f, 0.0f}}}};
};
// Four vectors and three floats come before it, 64 + 12 bytes, so the lights start at 80, on a
// 16-byte boundary.
static_assert(offsetof(MeasurementConstants_t, flSeconds) == 76);
// 80 bytes and 23 lights of 32 bytes. The size must stay a multiple of 16, as Direct3D 11 demands
// of constant buffers.
static_assert(sizeof(MeasurementConstants_t) == 816);

using Texel_t = std::array<float, 3>; ///< From 0 to 255.

/// A function of a row or a column, worked out once for each: the textures are painted at every
/// start of the compositor, before it serves its clients.
using TexelLine_t = std::array<float, k_unTextureSize>;

template <typename Function>
TexelLine_t MakeLine(Function function) {
    TexelLine_t line;
    for (uint32_t unIndex = 0; unIndex < k_unTextureSize; ++unIndex)
        line[unIndex] = function(static_cast<float>(unIndex));
    return line;
}

// Index 1023 comes to pi, so a line of sines rises from 0 to 1 and falls back once.
constexpr float k_flRadiansPerTexel = std::numbers::pi_v<float> / (k_unTextureSize - 1);

Texel_t GetAlbedo(float x, float y) {
    // The generator is shared by all calls without a lock, so only one thread at a time may paint
    // with this function.
    static std::minstd_rand s_random(GetUnixTime());
    static const TexelLine_t s_sines =
        MakeLine([](float flIndex) { return std::sin(flIndex * k_flRadiansPerTexel); });
    // Lies between 204.51 and 255, and is drawn once for each texel, so the noise darkens its
    // three channels alike.
    const float flNoise = 255.0f - s_random() % 100 * 0.51f;
    return {s_sines[static_cast<uint32_t>(x)] * flNoise,
            s_sines[static_cast<uint32_t>(y)] * flNoise,
            std::sin(x * y / (k_unTextureSize - 1) * k_flRadiansPerTexel) * flNoise};
}

// 1023 of these steps make 40 pi, which is twenty whole waves across the texture.
constexpr float k_flWaveRadiansPerTexel = 0.12283842f;

// Swings between about 46.3 and 208.7, within the range of a byte.
float GetWave(float flRadians) {
    return std::sin(flRadians) * 81.16902f + 127.5f;
}

Texel_t GetNormal(float x, float y) {
    static const TexelLine_t s_waves =
        MakeLine([](float flIndex) { return GetWave(k_flWaveRadiansPerTexel * flIndex); });
    return {s_waves[static_cast<uint32_t>(x)], s_waves[static_cast<uint32_t>(y)], 255.0f};
}

// The step shrinks as y grows: row 0 holds twenty waves, while in row 1023 it is almost 0 and the
// row is an even gray. Depending on both coordinates, the value cannot come from a TexelLine_t.
Texel_t GetSpecular(float x, float y) {
    const float flValue = GetWave(x * (k_flWaveRadiansPerTexel - 0.000120076664f * y));
    return {flValue, flValue, flValue};
}

// A ramp from 0 along the first row and column to about 255 in the opposite corner, as 1023 *
// 0.24926686 is about 255.
Texel_t GetShadow(float x, float y) {
    const float flValue = x / (k_unTextureSize - 1) * y * 0.24926686f;
    return {flValue, flValue, flValue};
}

struct TestTexture_t {
    const char* pchName;
    Texel_t (*getTexel)(float x, float y);
};

constexpr TestTexture_t k_testTextures[] = {
    {"TextureGpuMeasurementAlbedo", GetAlbedo},
    {"TextureGpuMeasurementNormal", GetNormal},
    {"TextureGpuMeasurementSpec", GetSpecular},
    {"TextureGpuMeasurementShadow", GetShadow},
};

// Only three channels are written, so alpha keeps its initial 255. Texel 1025 is column 1 of row
// 1, at byte 4100. What getTexel returns must fit a byte, since converting a float beyond that
// range is undefined.
std::vector<uint8_t> Paint(const TestTexture_t& texture) {
    std::vector<uint8_t> pixels(k_unTextureSize * k_unTextureSize * 4, 255);
    for (uint32_t unTexel = 0; unTexel < k_unTextureSize * k_unTextureSize; ++unTexel) {
        const Texel_t texel =
            texture.getTexel(unTexel % k_unTextureSize, unTexel / k_unTextureSize);
        std::ranges::transform(texel, &pixels[unTexel * 4],
                               [](float flValue) { return static_cast<uint8_t>(flValue); });
    }
    return pixels;
}

/// The mean of the five in the middle, without the first and the last draw.
float GetTypicalDrawMs(std::span<const float> deltas) {
    std::array<float, k_unDraws - 2> times;
    // Even deltas are draws and odd ones the gaps between them. Starting at deltas[2] passes over
    // the first draw, and the loop ends one short of the last.
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = deltas[2 * (i + 1)];
    // Sorting moves outliers to the ends, so a stalled draw does not shift the mean.
    std::ranges::sort(times);
    const auto middle = std::span(times).subspan(times.size() / 2 - 2, 5);
    return std::accumulate(middle.begin(), middle.end(), 0.0f) / middle.size();
}

} // namespace

// The renderer must be initialized before the steps below, which all create their resources
// through it. The first step that fails ends the setup.
bool CGpuMeasurementRenderer::Initialize(gpu::IDevice& device, vr::IVRResources* pResources) {
    m_pD3DDevice = &device;
    m_unTargetSize = k_unTargetSize;
    if (!m_renderer.Init(device, device.GetImmediateContext(), nullptr, pResources))
        return false;
    m_pConstantBuffer = {m_renderer,
                         m_renderer.CreateConstantBuffer(sizeof(MeasurementConstants_t))};
    return m_pConstantBuffer && CreateGrid() && CreateStates() && CreateTextures();
}

bool CGpuMeasurementRenderer::CreateGrid() {
    // 40 cells need 41 vertices along a side; the 1681 in all are within reach of 16-bit indices.
    constexpr uint16_t k_unRow = k_unGridCells + 1;

    std::vector<GridVertex_t> vertices;
    std::vector<uint16_t> indices;
    for (uint16_t unVertex = 0; unVertex < k_unRow * k_unRow; ++unVertex) {
        const uint32_t unColumn = unVertex % k_unRow, unRow = unVertex / k_unRow;
        const float flX = static_cast<float>(unColumn) / k_unGridCells;
        const float flY = 1.0f - static_cast<float>(unRow) / k_unGridCells;
        vertices.push_back({flX, flY, flX, flY});
        if (unColumn < k_unGridCells && unRow < k_unGridCells) {
            // Two triangles for each cell: vertex 0 gives 0, 1, 41 and 41, 1, 42. The unary plus
            // promotes k_unRow to int, as the elements of the list must share one type.
            for (const int nCorner : {0, 1, +k_unRow, +k_unRow, 1, k_unRow + 1})
                indices.push_back(unVertex + nCorner);
        }
    }
    return !m_grid.Create(&m_renderer, vertices.data(), std::span(vertices).size_bytes(),
                          indices.data(), indices.size());
}

bool CGpuMeasurementRenderer::CreateStates() {
    const auto check = [](const void* pState, const char* pchKind) {
        if (!pState) {
            LogWithLevel(LogLevel_Error, "[CGpuMeasurementRenderer] Failed to create %s state!\n",
                         pchKind);
        }
        return pState != nullptr;
    };
    m_pBlendState = {m_renderer, m_renderer.CreateBlendState({})};
    m_pRasterizerState = {m_renderer, m_renderer.CreateRasterizerState({})};
    m_pDepthStencilState = {m_renderer, m_renderer.CreateDepthStencilState({})};
    m_pSampler = {m_renderer, m_renderer.CreateSampler({})};
    return check(m_pBlendState, "blend") && check(m_pRasterizerState, "rasterizer") &&
           check(m_pDepthStencilState, "depth stencil") && check(m_pSampler, "sampler");
}

bool CGpuMeasurementRenderer::CreateTextures() {
    // Each is painted on a thread of its own, the noise of the albedo in its order as before.
    std::array<std::future<std::vector<uint8_t>>, std::size(k_testTextures)> painted;
    for (size_t i = 0; i < painted.size(); ++i)
        painted[i] = std::async(std::launch::async, Paint, std::cref(k_testTextures[i]));
    for (size_t i = 0; i < m_pTextures.size(); ++i) {
        const TextureCreateInfo info{.pchDebugName = k_testTextures[i].pchName};
        m_pTextures[i] = {m_renderer,
                          m_renderer.CreateTexture(k_unTextureSize, k_unTextureSize, &info)};
        // Returning here still waits for the remaining painters, because the futures of std::async
        // block in their destructors.
        if (!m_pTextures[i])
            return false;
        m_renderer.UpdateTexture(m_pTextures[i], painted[i].get().data());
    }
    return true;
}

bool CGpuMeasurementRenderer::CreateTargets() {
    const auto create = [this](COwnedTexture& target, const TextureCreateInfo& info,
                               const char* pchKind) {
        // A target made by an earlier draw is kept; one that failed is still empty and is tried
        // again at the next draw.
        if (!target)
            target = {m_renderer, m_renderer.CreateTexture(m_unTargetSize, m_unTargetSize, &info)};
        if (!target) {
            LogWithLevel(LogLevel_Error,
                         "[CGpuMeasurementRenderer] Error allocating %s texture %dx%d\n", pchKind,
                         m_unTargetSize, m_unTargetSize);
        }
        return target.Get() != nullptr;
    };
    return create(m_pMsaaTarget,
                  {.eFormat = TextureFormat_R8G8B8A8_SRGB,
                   .unSampleCount = 8,
                   .flags = {.bRenderable = true},
                   .pchDebugName = "TextureGpuMeasurementColor8xMSAA"},
                  "MSAA render") &&
           create(m_pResolveTarget,
                  {.eFormat = TextureFormat_R8G8B8A8_SRGB,
                   .pchDebugName = "TextureGpuMeasurementResolve"},
                  "resolve");
}

bool CGpuMeasurementRenderer::Draw() {
    if (!CreateTargets())
        return false;

    // Static, so all renderers share one start. The difference is taken in double before it is
    // narrowed, which keeps small steps exact enough after a long run.
    static const double s_flFirstDrawTime = GetSecondsSinceStart();
    const MeasurementConstants_t constants{
        .flSeconds = static_cast<float>(GetSecondsSinceStart() - s_flFirstDrawTime)};
    m_renderer.UpdateConstantBuffer(m_pConstantBuffer, &constants);

    constexpr float k_opaqueBlack[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const auto flSize = static_cast<float>(m_unTargetSize);
    // Paired with RestoreDeviceState below; a return added in between would leave this pass's
    // state on the device.
    m_renderer.SaveDeviceState();
    m_renderer.SetRenderTarget(m_pMsaaTarget, nullptr, {.flWidth = flSize, .flHeight = flSize});
    m_renderer.ClearTexture(m_pMsaaTarget, k_opaqueBlack);
    m_renderer.Draw({.pBlendState = m_pBlendState,
                     .pRasterizerState = m_pRasterizerState,
                     .pDepthStencilState = m_pDepthStencilState,
                     .eVertexShader = VS_GpuMeasurement,
                     .ePixelShader = PS_GpuMeasurement,
                     .pVSConstantBuffers = {m_pConstantBuffer},
                     .pPSConstantBuffers = {m_pConstantBuffer},
                     .pTextures = {m_pTextures[0], m_pTextures[1], m_pTextures[2], m_pTextures[3]},
                     .pSamplers = {m_pSampler},
                     .pVertexBuffer = m_grid.GetVertexBuffer(),
                     .pIndexBuffer = m_grid.GetIndexBuffer(),
                     .unVertexStride = sizeof(GridVertex_t),
                     .unCount = m_grid.GetIndexCount()});
    // The resolve lies between the marks that Measure sets around Draw, so its cost counts too.
    m_renderer.ResolveTexture(m_pMsaaTarget, m_pResolveTarget);
    m_renderer.RestoreDeviceState();
    return true;
}

int32_t CGpuMeasurementRenderer::Measure() {
    gpu::IContext& context = m_pD3DDevice->GetImmediateContext();
    CGpuTiming timing;
    timing.Init(m_pD3DDevice, 2 * k_unDraws, "GPU Measurement");
    m_renderer.Flush();

    timing.BeginFrame(&context);
    for (uint32_t unDraw = 0; unDraw < k_unDraws; ++unDraw) {
        // Draw n owns events 2n and 2n + 1, the layout that GetTypicalDrawMs relies on.
        timing.MarkEvent(2 * unDraw, "Begin Draw");
        if (!Draw()) {
            LogInfo("[CGpuMeasurementRenderer] Error calling draw %d of %d!\n", unDraw + 1,
                    k_unDraws);
            return 0;
        }
        timing.MarkEvent(2 * unDraw + 1, "End Draw");
    }
    timing.EndFrame();

    // Waited for rather than polled, which leaves the cores to a software GPU.
    if (const gpu::EResult eResult = context.WaitForIdle(); eResult != gpu::EResult::Ok) {
        LogInfo("[CGpuMeasurementRenderer] Error waiting for the draws: %s\n",
                gpu::GetResultName(eResult));
        return 0;
    }
    std::array<float, 2 * k_unDraws - 1> deltas;
    if (!timing.GetDeltas(&context, deltas, true))
        return 0;

    const float flDrawMs = GetTypicalDrawMs(deltas);
    // Rules out a division by zero below.
    if (flDrawMs <= 0.0f)
        return 0;
    // Pixels per microsecond equal megapixels per second: 4194304 pixels in 2 ms give 2097, of
    // which a fifth, 419, is returned. A draw of one second gives 4, whose fifth truncates to 0
    // and is raised to 1.
    const float flMegaPixelsPerSecond =
        std::trunc(m_unTargetSize * m_unTargetSize / (flDrawMs * 1000.0f));
    // A busy software GPU is slow, but must not read as a failure.
    return std::max(static_cast<int32_t>(flMegaPixelsPerSecond * k_flApplicationShare), 1);
}
