/// The motion of the nodes that take time to follow what they are attached to. Each Update is
/// given the inherited transform, and returns the node's own.
#pragma once

#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/sceneframe.h"

class CSGPinToViewTransformState {
public:
    vr::HmdMatrix34_t Update(const sg::CPinToViewTransform& node, vr::HmdMatrix34_t transform,
                             const vr::HmdMatrix34_t& head, float flSeconds);

private:
    std::optional<bool> m_bPinned; ///< Changes once a transition is complete.
    vr::HmdVector3_t m_vPosition{};
};

class CSGElasticHeadTransformState {
public:
    vr::HmdMatrix34_t Update(const sg::CElasticHeadTransform& node, const vr::HmdMatrix34_t& target,
                             const SGFrameInputs_t& frame, float flSeconds);

private:
    void Rotate(const sg::CElasticHeadTransform& node, const vr::HmdVector3_t& vAxis, float flAngle,
                float flElapsed, float flSeconds);
    void Translate(const sg::CElasticHeadTransform& node, const vr::HmdVector3_t& vTarget,
                   float flElapsed, float flSeconds);

    /// The node's kind of translation and whether it was enabled, when it was last reset.
    std::optional<std::pair<int32_t, bool>> m_mode;
    std::optional<double> m_flRotatingSince;
    std::optional<double> m_flTranslatingSince;
    vr::HmdQuaternion_t m_qRotation = k_identityQuaternion;
    vr::HmdVector3_t m_vPosition{};
};
