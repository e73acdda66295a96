/*
 * Keeps one head pose as the dashboard's place and publishes each change of it. Use takes a pose
 * when there is none, Apply carries out requests from other threads, and EndFrame drops a pose
 * that has gone unused. All of them share the time of last use, so EndFrame must come after the
 * frame's calls to Use.
 */
#include "scenemixer/scenegraph/dashboardtransform.h"

#include "scenemixer/scenegraph/placement.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcore/log.h"

namespace {
constexpr double k_flTimeoutSeconds = 0.1;
}

void CDashboardTransformLatch::Use(const sg::CDashboardTransform& node,
                                   const SGFrameInputs_t& frame) {
    // Noted before the early returns, so that a tree keeps an existing place alive without
    // choosing a new one.
    m_flLastUseTime = frame.flNow;
    if (m_transform && !node.m_bContinuousRelatch)
        return;
    if (frame.eTracking != EHeadTrackingState::Running)
        return Clear("not enough tracking");
    m_transform = ComputeDashboardPose(frame.GetHead(), node.m_bFreeDashboardTransform);
    SetDashboardHeadPoseFromStanding(*m_transform);
}

void CDashboardTransformLatch::Apply(const DashboardChange_t& change, double flNow) {
    switch (change.eKind) {
    case DashboardChange_t::EKind::Clear:
        return Clear(change.sReason.c_str());
    case DashboardChange_t::EKind::Relatch:
        // The first relatch after an override only uses up the flag and keeps the place; the next
        // one clears it.
        if (!std::exchange(m_bOverridePending, false))
            Clear("relatch");
        return;
    case DashboardChange_t::EKind::Override:
        LogInfo("Overriding dashboard transform");
        m_transform = change.transform;
        // Lies in the future: an override at 10 s that no tree uses lapses after 15.1 s.
        m_flLastUseTime = flNow + k_flOverrideSeconds;
        m_bOverridePending = true;
        SetDashboardHeadPoseFromStanding(change.transform);
        return;
    }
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
