#include "scenemixer/motion/motionsmoothing.h"

#include "vrcore/log.h"

namespace {

/// What the rest of the frame needs besides the estimation.
constexpr float k_flFrameMargin = 0.002f;

} // namespace

bool CMotionSmoothing::BeginFrame(CD3D11VRRenderer& renderer, bool bRequested) {
    if (!bRequested || !m_bAvailable) {
        if (m_vectors.IsCreated())
            m_vectors.ReleaseResources();
        return false;
    }
    if (m_vectors.IsCreated())
        return true;
    if (m_vectors.Create(renderer))
        return true;
    LogWithLevel(LogLevel_Error, "Failed to initialize motion estimation system!\n");
    m_vectors.ReleaseResources();
    m_bAvailable = false;
    return false;
}

void CMotionSmoothing::AfterFailedPairing(float flFramePeriod) {
    if (!m_vectors.IsCreated() || m_vectors.GetEstimationTime() <= flFramePeriod - k_flFrameMargin)
        return;
    m_vectors.ReleaseResources();
    if (m_vectors.ReduceResolution())
        return;
    LogWithLevel(LogLevel_Error,
                 "Shutting down motion estimation system due to poor hardware performance!\n");
    m_bAvailable = false;
}
