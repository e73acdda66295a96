/*
 * Turns the laser's hit on a panel into a scale for its frame, and keeps such scales by dock. The
 * first usable hit of a drag fixes the panel, the edge and the ratio of hit to scale; later hits
 * are divided by that ratio until Release clears it.
 */
#include "scenemixer/scenegraph/resizehandlestate.h"

#include <algorithm>

using namespace vr;

namespace {
constexpr uint32_t k_unFirstDock = 1;
constexpr uint32_t k_unPreviewDock = 4;
} // namespace

float CSGFrameNodeState::GetScale(uint32_t unDock) const {
    const auto it = m_scaleByDock.find(unDock);
    return it == m_scaleByDock.end() || it->second == 0 ? 1 : it->second;
}

void CSGFrameNodeState::Enter(uint32_t unDock) {
    // The lookup adds a missing dock as 0. The reference outlasts the second lookup, since a
    // std::map does not move its elements.
    if (float& flScale = m_scaleByDock[unDock]; unDock == k_unPreviewDock && flScale == 0)
        flScale = m_scaleByDock[k_unFirstDock];
}

float CSGResizeHandleState::Drag(const CurvedPanel& target,
                                 const std::optional<SGFrameInputs_t::Ray_t>& laser, float flScale,
                                 float flMin, float flMax) {
    const bool bStarting = !(m_flDragRatio > 0);
    if (bStarting)
        m_panel = target;
    if (!laser)
        return flScale;
    const HmdMatrix34_t panelFromStanding = Matrix34_InvertWithScale(m_panel.pose);
    const auto hit = SharedOverlay_ComputeIntersection(
        m_panel, Matrix34_TransformPoint(panelFromStanding, laser->vOrigin),
        Matrix34_TransformDirection(panelFromStanding, laser->vDirection));
    const VRTextureBounds_t& bounds = m_panel.bounds;
    if (!hit || bounds.vMax == bounds.vMin)
        return flScale;

    const float flHit = (hit->vTextureCoordinates.v[1] - bounds.vMin) / (bounds.vMax - bounds.vMin);
    const float flReference = m_panel.vAnchor.v[1];
    if (bStarting)
        m_flEdge = flHit > flReference ? 1 : 0;
    if (m_flEdge == flReference)
        return flScale;
    const float flPart = (flHit - flReference) / (m_flEdge - flReference);
    if (bStarting) {
        // On the anchor itself there is nothing to measure the drag by.
        if (!(flPart > 0))
            return flScale;
        // The drag starts without a jump: a part of 0.8 at scale 2 gives a ratio of 0.4, so a
        // later part of 0.6 gives scale 1.5.
        m_flDragRatio = flPart / flScale;
    }
    return std::max(flMin, std::min(flPart / m_flDragRatio, flMax));
}
