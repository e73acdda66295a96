#pragma once

#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/sceneframe.h"

#include <map>

/// Where the user has left things, relative to their parents, by node id.
using SGGrabPlacements_t = std::map<std::string, vr::HmdMatrix34_t>;

/// A thing that the user can carry, push away and pull in. It does not tremble with the hand.
class CSGGrabTransformState {
public:
    /// Returns where it is in this frame.
    vr::HmdMatrix34_t Update(const sg::CGrabTransform& node, const vr::HmdMatrix34_t& parent,
                             const SGFrameInputs_t& frame, SGGrabPlacements_t& placements);
    bool IsMoving() const { return m_bMoving; }

private:
    /// How things stood when it was picked up.
    struct Grip_t {
        vr::PathHandle_t ulPath;
        float flReach;    ///< Of the hand from the head, horizontally.
        float flDistance; ///< Of the thing from the head.
    };

    void Attach(vr::PathHandle_t ulPath, const SGFrameInputs_t& frame);
    void Carry(const sg::CGrabTransform& node, const SGFrameInputs_t& frame);
    void GrabPushPull(const sg::CGrabTransform& node, const SGFrameInputs_t& frame,
                      const vr::HmdMatrix34_t& hand);
    void Approach(const sg::CGrabTransform& node, const vr::HmdMatrix34_t& head);

    bool m_bInitialized = false;
    bool m_bMoving = false;
    std::optional<Grip_t> m_grip;
    vr::HmdMatrix34_t m_offset = k_identityMatrix34; ///< From the hand, or else from the parent.
    vr::HmdMatrix34_t m_target = k_identityMatrix34;
    vr::HmdMatrix34_t m_current = k_identityMatrix34;
};
