/*
 * Works out where a thing is that hangs on its parent until a hand takes hold of it. Update keeps
 * m_target, the exact place, and lets Approach draw m_current, the place returned, towards it.
 * m_offset is relative to the hand while there is a grip and to the parent otherwise, so it has to
 * be converted whenever the grip comes or goes. Places where things are let go are stored by node
 * id and outlive this state.
 */
#include "scenemixer/scenegraph/grabtransformstate.h"

#include "scenemixer/scenegraph/placement.h"
#include "vrcommon/math/shapes.h"
#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

namespace {

/// A parent that moves by more than this in a frame takes the thing along at once.
constexpr float k_flSnapDistance = 0.001f;
constexpr float k_flSnapAngle = DegreesToRadians(0.1f);

float GetReach(const HmdMatrix34_t& head, const HmdMatrix34_t& hand) {
    // Height is left out, so raising or lowering the hand neither pushes nor pulls.
    return std::hypot(hand.m[0][3] - head.m[0][3], hand.m[2][3] - head.m[2][3]);
}

float GetDistance(const HmdMatrix34_t& a, const HmdMatrix34_t& b) {
    return Vector_Distance(Matrix34_GetTranslation(a), Matrix34_GetTranslation(b));
}

} // namespace

HmdMatrix34_t CSGGrabTransformState::Update(const sg::CGrabTransform& node,
                                            const HmdMatrix34_t& parent,
                                            const SGFrameInputs_t& frame,
                                            SGGrabPlacements_t& placements) {
    if (!std::exchange(m_bInitialized, true) ||
        (frame.bRoomSetupCommitted && node.m_bResetOnRecenter)) {
        // A stored place takes precedence over the node's initial one. Dropping the grip makes a
        // held thing attach afresh below, as m_offset is now relative to the parent.
        const auto itPlacement = placements.find(node.m_sId);
        m_offset = itPlacement != placements.end() ? itPlacement->second : node.m_initialTransform;
        m_current = m_target = parent * m_offset;
        m_grip.reset();
    }

    const PathHandle_t ulPath = node.m_parentPath.ulHandle;
    // Let go of, or passed to another path: the offset is converted back to the parent so that the
    // thing stays where it is. A node without an id is not remembered.
    if (m_grip && m_grip->ulPath != ulPath) {
        m_grip.reset();
        m_offset = Matrix34_InvertWithScale(parent) * m_target;
        if (!node.m_sId.empty())
            placements[node.m_sId] = m_offset;
    }
    if (!m_grip) {
        const HmdMatrix34_t previous = std::exchange(m_target, parent * m_offset);
        // Smaller moves of the parent are left to Approach to smooth.
        if (!IsTransformNear(k_flSnapDistance, k_flSnapAngle, node.m_flScaleMargin, m_target,
                             previous))
            m_current = m_target;
        // Needs the target just computed. If the path has no pose, there is still no grip and the
        // next frame tries again.
        if (ulPath != 0)
            Attach(ulPath, frame);
    }
    if (m_grip)
        Carry(node, frame);
    Approach(node, frame.GetHead());
    return m_current;
}

void CSGGrabTransformState::Attach(PathHandle_t ulPath, const SGFrameInputs_t& frame) {
    const auto path = frame.findPathPose(ulPath);
    if (!path)
        return;
    const HmdMatrix34_t hand = frame.poses[path->unDevice] * path->xfDeviceFromPath;
    m_grip = {ulPath, GetReach(frame.GetHead(), hand), GetDistance(frame.GetHead(), m_target)};
    m_offset = Matrix34_InvertWithScale(hand) * m_target;
}

void CSGGrabTransformState::Carry(const sg::CGrabTransform& node, const SGFrameInputs_t& frame) {
    // While the pose is missing the grip is kept and the target stays where it was.
    const auto path = frame.findPathPose(m_grip->ulPath);
    if (!path)
        return;
    const HmdMatrix34_t hand = frame.poses[path->unDevice] * path->xfDeviceFromPath;
    // Must come before the offset is used, because it changes the offset's length. The headset
    // cannot push, for reach is measured from it.
    if (node.m_bShouldHeadAlign && path->unDevice != k_unTrackedDeviceIndex_Hmd)
        GrabPushPull(node, frame, hand);

    const HmdMatrix34_t held = hand * m_offset;
    m_target = node.m_bShouldHeadAlign
                   ? ComputeHeadAlignedPose(
                         LookAtPoint(held, Matrix34_GetTranslation(frame.GetHead()), k_vWorldUp))
                   : WithRotation(held, LookRotation(-Matrix34_GetColumn(held, 2), k_vWorldUp));
}

void CSGGrabTransformState::GrabPushPull(const sg::CGrabTransform& node,
                                         const SGFrameInputs_t& frame, const HmdMatrix34_t& hand) {
    // Measured against the reach at pick-up, not the last frame's, so errors do not add up. With a
    // one-to-one radius of 0.1, a push of 0.3 has an excess of 0.2; a gain of 3 and a squared
    // coefficient of 2 make the travel 0.1 + 0.6 + 0.16 = 0.86, if the cap allows 0.16.
    const float flPush = GetReach(frame.GetHead(), hand) - m_grip->flReach;
    float flTravel = std::abs(flPush);
    if (const float flExcess = flTravel - node.m_flOneToOneRadius; flExcess > 0) {
        const float flSquared = flExcess * node.m_flAccelerationFactorXSquaredCoefficient;
        const float flGain = std::max(
            1.0f, (node.m_flAccelerationFactorXCoefficient - 1) * frame.flGrabAcceleration + 1);
        flTravel = node.m_flOneToOneRadius + flGain * flExcess +
                   std::min(flSquared * flSquared, node.m_flMaxXSquaredContribution);
    }
    // The sign of the push returns here. The largest distance is applied last and wins if the
    // limits conflict.
    const float flRadius = std::min(
        std::max(m_grip->flDistance + std::copysign(flTravel, flPush), node.m_flMinDistance),
        node.m_flMaxDistance);

    const HmdVector3_t vHand = Matrix34_GetTranslation(hand);
    // Keeps the direction in which the hand points at the thing and changes only how far along it
    // the thing is: to where that ray meets a sphere of the wanted radius around the head. Without
    // a hit the offset stays.
    const HmdVector3_t vDirection = Vector_Normalize(Matrix34_GetTranslation(m_offset));
    const auto vHit = IntersectRaySphere(vHand, Matrix34_TransformDirection(hand, vDirection),
                                         Matrix34_GetTranslation(frame.GetHead()), flRadius);
    if (vHit)
        Matrix34_SetTranslation(m_offset, vDirection * Vector_Distance(*vHit, vHand));
    else
        LogWithLevel(LogLevel_Error, "A GrabTransform raycast did not find any intersections. %.3f",
                     flRadius);
}

void CSGGrabTransformState::Approach(const sg::CGrabTransform& node, const HmdMatrix34_t& head) {
    // The tolerance grows with distance up to 1 m: an angle of 0.05 radians allows about 0.025 m
    // at 0.5 m and 0.05 m from 1 m on.
    const float flStartDistance =
        std::sin(node.m_flStartAngle) * std::min(GetDistance(head, m_target), 1.0f);
    // The old m_bMoving picks the limits: those for starting while at rest, those for stopping
    // while under way. This is what keeps a slight tremble from moving the thing.
    m_bMoving =
        !IsTransformNear(m_bMoving ? node.m_flStopDistance : flStartDistance,
                         m_bMoving ? node.m_flStopQuatDifference : node.m_flStartQuatDifference,
                         node.m_flScaleMargin, m_target, m_current);
    if (m_bMoving)
        m_current =
            Matrix34_Interpolate(m_current, m_target, std::clamp(node.m_flLerpSpeed, 0.0f, 1.0f));
}
