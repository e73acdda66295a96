#include "scenemixer/scenegraph/dashboardtransform.h"

#include "scenemixer/scenegraph/placement.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcore/log.h"

namespace {
constexpr double k_flTimeoutSeconds = 0.1;
}

void CDashboardTransformLatch::Use(const sg::CDashboardTransform& node,
                                   const SGFrameInputs_t& frame) {
    m_flLastUseTime = frame.flNow;
    if (m_transform && !node.m_bContinuousRelatch)
        return;
    if (frame.eTracking != EHeadTrackingState::Running)
        return Clear("not enough tracking");
    m_transform = ComputeDashboardPose(frame.GetHead(), node.m_bFreeDashboardTransform);
    SetDashboardHeadPoseFromStanding(*m_transform);
}

void CDashboardTransformLatch::Clear(const char* pchReason) {
    if (!std::exchange(m_transform, std::nullopt))
        return;
    LogInfo("Clearing dashboard transform because %s", pchReason);
    ClearDashboardHeadPoseFromStanding();
}

void CDashboardTransformLatch::EndFrame(const SGFrameInputs_t& frame) {
    if (frame.eTracking == EHeadTrackingState::Running &&
        frame.flNow > m_flLastUseTime + k_flTimeoutSeconds)
        Clear("timed out");
}
