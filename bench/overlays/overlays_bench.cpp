#include "gpu/device.h"
#include "support/figure.h"
#include "support/pictures.h"
#include "support/processes.h"
#include "tandril/tandril_api.h"

#include <string>

using namespace vr;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t k_unFewOverlays = 14, k_unManyOverlays = 112;
constexpr uint32_t k_unOverlaySize = 64; ///< Texels a side.
constexpr int k_nRounds = 5;
constexpr os::Duration k_roundLength = 2s;

/// Overlays of this process, each with a texture of its own, in a ring round the head so that
/// each one is drawn into both eyes.
class COverlays {
public:
    COverlays() {
        if (!m_pDevice || VR_Init(VRApplication_Overlay))
            throw std::runtime_error("The system did not start");
        for (uint32_t unIndex = 0; unIndex < k_unManyOverlays; ++unIndex)
            Create(unIndex);
    }
    ~COverlays() { VR_ShutdownInternal(); }

    /// Shows the first unCount and hides the rest.
    void Show(uint32_t unCount) {
        for (uint32_t unIndex = 0; unIndex < k_unManyOverlays; ++unIndex) {
            const VROverlayHandle_t ulOverlay = m_overlays[unIndex].ulHandle;
            if ((unIndex < unCount ? VROverlay()->ShowOverlay(ulOverlay)
                                   : VROverlay()->HideOverlay(ulOverlay)) != VROverlayError_None)
                throw std::runtime_error("An overlay could not be shown or hidden");
        }
    }

private:
    struct Overlay_t {
        gpu::CRef<gpu::ITexture> pTexture;
        VROverlayHandle_t ulHandle = k_ulOverlayHandleInvalid;
    };

    void Create(uint32_t unIndex) {
        Overlay_t& overlay = m_overlays[unIndex];
        const gpu::TextureDesc_t desc{.unWidth = k_unOverlaySize,
                                      .unHeight = k_unOverlaySize,
                                      .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                      .unBindFlags =
                                          gpu::Bind_RenderTarget | gpu::Bind_ShaderResource};
        overlay.pTexture = m_pDevice->CreateTexture(desc);
        const float flShade = static_cast<float>(unIndex) / k_unManyOverlays;
        m_pDevice->GetImmediateContext().ClearRenderTarget(
            *m_pDevice->CreateRenderTargetView(*overlay.pTexture), {flShade, 0.5f, 1 - flShade, 1});

        const std::string sKey = "bench.overlay." + std::to_string(unIndex);
        const Texture_t texture{static_cast<gpu::IObject*>(overlay.pTexture.Get()),
                                TextureType_DirectX, ColorSpace_Auto};
        // Eight columns of fourteen rows, a metre ahead, in the head's frame.
        const float flX = (static_cast<float>(unIndex % 8) - 3.5f) * 0.12f;
        const float flY = (static_cast<float>(unIndex / 8) - 6.5f) * 0.06f;
        const HmdMatrix34_t transform{{{1, 0, 0, flX}, {0, 1, 0, flY}, {0, 0, 1, -1}}};
        if (VROverlay()->CreateOverlay(sKey.c_str(), sKey.c_str(), &overlay.ulHandle) ||
            VROverlay()->SetOverlayWidthInMeters(overlay.ulHandle, 0.1f) ||
            VROverlay()->SetOverlayTransformTrackedDeviceRelative(
                overlay.ulHandle, k_unTrackedDeviceIndex_Hmd, &transform) ||
            VROverlay()->SetOverlayTexture(overlay.ulHandle, &texture)) {
            throw std::runtime_error("Overlay " + sKey + " could not be made");
        }
    }

    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    std::array<Overlay_t, k_unManyOverlays> m_overlays;
};

/// The rounds of each take turns, so that both see the same machine.
bench::Measurement_t CompareOverlayCounts(uint32_t unMore, uint32_t unFewer,
                                          bench::ProcessorSeconds_t pProcessorSeconds) {
    // The server starts the compositor for an application that shows overlays.
    COverlays overlays;
    const uint32_t unCompositorId = bench::FindProgram("scenemixer");
    bench::WaitForNextPicture(0);

    const auto timeWith = [&](uint32_t unOverlays) {
        overlays.Show(unOverlays);
        return bench::MeasurePictureRound(unCompositorId, pProcessorSeconds, k_roundLength)
            .NanosecondsPerPicture();
    };
    return bench::CompareInTurns([&] { return timeWith(unMore); },
                                 [&] { return timeWith(unFewer); }, k_nRounds);
}

} // namespace

/// The software GPU's threads are left out: their work is the compositor's GPU time.
BENCH_FIGURE(overlays_112_vs_14, 8) {
    return CompareOverlayCounts(k_unManyOverlays, k_unFewOverlays,
                                bench::GetProcessorSecondsOutsideGpu);
}

/// The same with all of the compositor's threads, the software GPU's too, which do most of the work
/// on a machine without a GPU.
BENCH_FIGURE(overlays_112_vs_14_with_gpu, 8) {
    return CompareOverlayCounts(k_unManyOverlays, k_unFewOverlays, bench::GetProcessorSeconds);
}

/// What one small overlay costs a picture against none, the software GPU's threads included: an
/// overlay whose owner hands over no new texture leaves the compositor's picture of its system
/// layer as it was.
BENCH_FIGURE(overlays_1_vs_0_with_gpu, 2) {
    return CompareOverlayCounts(1, 0, bench::GetProcessorSeconds);
}
