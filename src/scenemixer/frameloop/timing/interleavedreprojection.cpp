/*
 * Decides from the GPU load of successive frames when to present each frame twice and when to go
 * back to once. Starting takes one expected overload, stopping a run of timely frames, so that the
 * mode does not flip at the limit.
 */
#include "scenemixer/frameloop/timing/interleavedreprojection.h"

#include "tandril/frametiming.h"
#include "vrcore/tracing.h"

namespace {

// Shares of the frame interval.
constexpr float k_flHighLoad = 0.95f;
constexpr float k_flOverload = 0.98f;

constexpr uint32_t k_unTimelyFramesToStop = 4;

} // namespace

void CInterleavedReprojection::Force(uint32_t unPresents) {
    m_unPresents = unPresents;
    m_unFlags = IsActive() ? vr::ReprojectionFlag_CpuLate | vr::ReprojectionFlag_GpuLate : 0;
}

void CInterleavedReprojection::Update(float flTotalGpuMs, float flFrameIntervalMs,
                                      bool bAlwaysReprojecting, bool bMayStart) {
    EtwWriteStringF("[Compositor] TotalRenderGpuMs: %f (Last=%f)", flTotalGpuMs, m_flLastGpuMs);
    const float flHighMs = k_flHighLoad * flFrameIntervalMs;

    if (IsActive()) {
        // A single frame at or above the high mark starts the run again.
        m_unTimelyFrames = flTotalGpuMs >= flHighMs ? 0 : m_unTimelyFrames + 1;
        if (m_unTimelyFrames >= k_unTimelyFramesToStop) {
            EtwWriteString("[Compositor] Deactivating interleaved reprojection\n");
            Force(1);
        }
        m_flLastGpuMs = 0;
    } else if (!bAlwaysReprojecting) {
        // Extends a trend by one frame: at a 10 ms interval, 9.2 then 9.6 ms gives 10.0, above the
        // 9.8 limit. A falling load lowers the estimate likewise.
        const bool bFollowTrend = flTotalGpuMs > flHighMs && m_flLastGpuMs > 0;
        const float flExpectedMs = flTotalGpuMs + (bFollowTrend ? flTotalGpuMs - m_flLastGpuMs : 0);
        m_flLastGpuMs = flTotalGpuMs;
        if (bMayStart && flExpectedMs > k_flOverload * flFrameIntervalMs) {
            EtwWriteString("[Compositor] Activating interleaved reprojection\n");
            m_unPresents = 2;
            m_unFlags = vr::ReprojectionFlag_GpuLate;
            // A count left from the last stop would end this run at its first timely frame.
            m_unTimelyFrames = 0;
        }
    }
}
