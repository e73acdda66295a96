/// The resizing of a frame: how far the user has stretched it, and the handle that stretches it.
#pragma once

#include "scenemixer/scenegraph/sceneframe.h"

#include <map>

/// How far the user has stretched a frame along its height, at each place that it docks at.
class CSGFrameNodeState {
public:
    /// 1 until it is stretched.
    float GetScale(uint32_t unDock) const;
    void SetScale(uint32_t unDock, float flScale) { m_scaleByDock[unDock] = flScale; }
    /// A frame that is previewed at the fourth place starts as large as it is at the first.
    void Enter(uint32_t unDock);

private:
    std::map<uint32_t, float> m_scaleByDock; ///< 0 stands for 1.
};

/// A handle that the laser drags to stretch its frame's panel from its anchor to the edge that the
/// drag starts towards.
class CSGResizeHandleState {
public:
    /// The frame's scale while the laser drags, within the limits. The laser's hits are measured on
    /// the panel as it was when the drag began.
    float Drag(const CurvedPanel& target, const std::optional<SGFrameInputs_t::Ray_t>& laser,
               float flScale, float flMin, float flMax);
    void Release() { m_flDragRatio = 0; }

private:
    float m_flEdge = 1;      ///< The panel's v that the drag moves, 0 or 1.
    float m_flDragRatio = 0; ///< Of the hit's part of the way to the edge to the scale; 0 or less
                             ///< while no drag is in progress.
    CurvedPanel m_panel;
};
