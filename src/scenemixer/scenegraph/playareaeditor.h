/// What the play-area nodes of the scene graphs hand to the play-area editor of a frame, and what
/// the renderer keeps of each of those nodes from frame to frame. Points on the floor are x and z
/// of the play area, in metres.
#pragma once

#include "scenemixer/playarea/playareaeditstate.h"
#include "scenemixer/scenegraph/nodes/playareanodes.h"

/// Owned by the system layer, and filled anew by the nodes in each walk.
struct PlayAreaEditorParams {
    PlayAreaEditState* pEditState = nullptr; ///< Without it the play-area nodes do nothing.

    struct Outline_t {
        bool bCircle = false; ///< Whether the outline is a circle; the nodes leave it alone.
        PlayAreaOutlineParams_t params;
    } outline;

    struct Dots_t {
        PlayAreaDotsParams_t params;
        bool bEnabled = false;
        vr::HmdVector2_t vCenter{};
    } dots;

    bool bFloorDetection = false; ///< Whether the points at which the cameras found the floor show.
    PlayAreaFloorAdjustParams_t floorAdjust;
    bool bHover = false; ///< Whether the laser is on the edge of the circle.
};

class CPlayspaceElementInteractionState {
public:
    bool bHovering = false;
    bool bDragging = false;
};

class CPlayspaceFloorAdjustInteractionState {
public:
    bool bHovering = false;
    bool bDragging = false;
    bool bFarFromControllers = false; ///< The floor lies well below the lowest controller.
    float flGrabDistance = 0;         ///< Along the laser, from its origin to the handle.
    vr::HmdVector2_t vHoverPoint{};
    float flHoverHeight = 0;
};
