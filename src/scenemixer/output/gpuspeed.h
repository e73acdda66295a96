#pragma once

#include "vrcommon/sharedstate/compositorstate.h"

namespace gpu {
class IDevice;
}

/// Factors on the area of the headset's recommended render target.
struct RenderTargetScale_t {
    float flRecommended = 1.0f; ///< For applications, in steps of 0.02.
    float flMaximum = 1.0f;     ///< For the system layer.

    /// From the two rates in megapixels a second. No GPU counts as too slow for the headset's own
    /// size, up to that of the first headsets.
    static RenderTargetScale_t Compute(int32_t nGpuRate, float flHeadsetRate);
};

/// How fast the GPU is, and the render size that follows from it.
class CGpuSpeed {
public:
    /// Measures, and averages the result with those of earlier runs. It takes seconds on a new GPU.
    void MeasureGpuMegaPixelsPerSecond(gpu::IDevice& device);

    /// Writes the scale to the settings and the speeds to the shared block.
    void UpdateRecommendedRenderTargetScale(float flFramePeriod,
                                            const CSharedBlock<CompositorSharedState_t>& state);

    /// 0 until measured.
    int32_t GetMegaPixelsPerSecond() const { return m_nGpuMegaPixelsPerSecond; }
    /// The default overlay quality: 3 for a fast GPU, else 2.
    int32_t GetGpuClass() const;
    float GetMaxRenderTargetAreaScale() const { return m_flMaxRenderTargetAreaScale; }

private:
    std::atomic<int32_t> m_nGpuMegaPixelsPerSecond = 0;
    float m_flMaxRenderTargetAreaScale = 1.0f;
};
