/*
 * Moves things after their targets over several frames, for nodes pinned to the view and nodes
 * that trail the head. Both states keep the last position between calls, and each Update advances
 * it by at most what the node's speeds allow for flSeconds, apart from jumps on a reset or where
 * no smoothing applies. The elastic state also remembers since when it has been turning or
 * shifting, which starts and stops at separate thresholds and drives the easing.
 */
#include "scenemixer/scenegraph/followers.h"

#include "scenemixer/scenegraph/placement.h"

#include <algorithm>
#include <cfloat>

using namespace vr;

namespace {

constexpr HmdVector3_t k_vForward{{0, 0, -1}};
constexpr float k_flLargestLag = 1; ///< Metres.

// Grows from 0 to 1 over the duration: half of it at power 2 gives 0.25. A duration of 0 returns 1
// before the division.
float EaseIn(float flElapsed, float flDuration, float flPower) {
    return flElapsed >= flDuration ? 1 : std::pow(flElapsed / flDuration, flPower);
}

/// Reaches 0 just short of where the motion stops, so that it does get there.
float EaseOut(float flRemaining, float flBegin, float flStop, float flPower) {
    if (flRemaining >= flBegin)
        return 1;
    // With flBegin 10 and flStop 1 the divisor is 9.01, so at a remaining 1 the part is 9 / 9.01
    // and some speed is left. The clamp keeps the base of the power from exceeding 1 closer in.
    const float flPart = (flBegin - flRemaining) / (flBegin - 0.99f * flStop);
    return 1 - std::pow(std::clamp(flPart, 0.0f, 1.0f), flPower);
}

void StartOrStop(std::optional<double>& flSince, float flValue, float flStart, float flStop,
                 double flNow) {
    // Between the two thresholds nothing changes, which prevents flicker around a single limit. A
    // motion under way keeps its first start time, or its ease-in would begin again in every
    // frame.
    if (flValue > flStart)
        flSince = flSince.value_or(flNow);
    else if (flValue < flStop)
        flSince.reset();
}

} // namespace

HmdMatrix34_t CSGPinToViewTransformState::Update(const sg::CPinToViewTransform& node,
                                                 HmdMatrix34_t transform, const HmdMatrix34_t& head,
                                                 float flSeconds) {
    HmdVector3_t vTarget = Matrix34_GetTranslation(transform);
    const HmdVector3_t vInHead = Matrix34_TransformPoint(Matrix34_InvertRigid(head), vTarget);
    const float flLimit = DegreesToRadians(node.m_flOffAxisLimit);
    // A larger angle has a smaller cosine, so this is true when the target lies further off the
    // view axis than the limit.
    const bool bPinned = std::cos(flLimit) > Vector_Dot(Vector_Normalize(vInHead), k_vForward);
    if (bPinned) {
        // What is straight behind is pinned to the right.
        const float flDirection = std::atan2(vInHead.v[1], vInHead.v[0]);
        // Puts the point on the edge of the allowed cone at the given depth: a limit of 45 degrees
        // and a depth of -1 give a radius of 1, hence (1, 0, -1) for a target to the right.
        const float flRadius = std::abs(node.m_flOffscreenZDepth) * std::tan(flLimit);
        vTarget = Matrix34_TransformPoint(
            head, {{std::cos(flDirection) * flRadius, std::sin(flDirection) * flRadius,
                    node.m_flOffscreenZDepth}});
    }

    const float flStep = node.m_flTransitionLimit * flSeconds;
    // An empty m_bPinned equals neither value, so the first call jumps to the target. After a
    // change of state the position moves by one step per call, 0.02 m at 2 m/s and 0.01 s, until
    // less than a step is left. Only then is the new state stored, and from there the position
    // follows without lag.
    if (m_bPinned == !bPinned && Vector_Distance(m_vPosition, vTarget) >= flStep) {
        m_vPosition += Vector_Normalize(vTarget - m_vPosition) * flStep;
    } else {
        m_vPosition = vTarget;
        m_bPinned = bPinned;
    }
    // Only the translation is replaced; rotation and scale stay as inherited.
    Matrix34_SetTranslation(transform, m_vPosition);
    return transform;
}

HmdMatrix34_t CSGElasticHeadTransformState::Update(const sg::CElasticHeadTransform& node,
                                                   const HmdMatrix34_t& target,
                                                   const SGFrameInputs_t& frame, float flSeconds) {
    const HmdVector3_t vTarget = Matrix34_GetTranslation(target);
    // An empty m_mode differs from any pair, so the first call also starts at the target.
    if (const std::pair mode(node.m_nTranslationParent, node.m_bEnabled);
        m_mode != mode || frame.bRoomSetupCommitted) {
        m_mode = mode;
        m_qRotation = Quaternion_FromMatrix34(Matrix34_RemoveScale(target));
        m_vPosition = vTarget;
    }

    // With the horizon lock, both directions lose their height before they are compared, so that
    // only a turn about the vertical counts.
    const auto constrain = [&](HmdVector3_t vDirection) {
        if (node.m_bLockToHorizon)
            vDirection.v[1] = 0;
        return Vector_Normalize(vDirection);
    };
    const HmdVector3_t vFrom = constrain(QuaternionRotateVector(m_qRotation, k_vForward));
    const HmdVector3_t vTo = constrain(-Matrix34_GetColumn(target, 2));
    // Rounding can take the product of two unit vectors just past 1, where acos gives NaN.
    const float flAngle = std::acos(std::clamp(Vector_Dot(vFrom, vTo), -1.0f, 1.0f));

    StartOrStop(m_flRotatingSince, flAngle, node.m_flRotationStartAngleThreshold,
                node.m_flRotationStopAngleThreshold, frame.flNow);
    StartOrStop(m_flTranslatingSince, Vector_Distance(vTarget, m_vPosition),
                node.m_flTranslationStartDistanceThreshold,
                node.m_flTranslationStopDistanceThreshold, frame.flNow);
    if (!node.m_bEnabled) {
        // Without a start time neither Rotate nor Translate runs, but rigid translation below
        // still follows.
        m_flRotatingSince = m_flTranslatingSince = std::nullopt;
    } else if (node.m_bRotationTranslationChangeTogether) {
        // Whichever motion has begun lends its start time to the other, so both ease in together.
        // The second line relies on the first having run.
        m_flRotatingSince = m_flRotatingSince ? m_flRotatingSince : m_flTranslatingSince;
        m_flTranslatingSince = m_flTranslatingSince ? m_flTranslatingSince : m_flRotatingSince;
    }

    if (m_flRotatingSince)
        Rotate(node, Vector_Cross(vFrom, vTo), flAngle, frame.flNow - *m_flRotatingSince,
               flSeconds);
    // For any other kind of parent the position stays where the last reset put it.
    if (node.m_nTranslationParent == node.k_nTranslateRigidly)
        m_vPosition = vTarget;
    else if (node.m_nTranslationParent == node.k_nTranslateElastically && m_flTranslatingSince)
        Translate(node, vTarget, frame.flNow - *m_flTranslatingSince, flSeconds);

    // Builds the rotation anew from the forward direction and the world's up, so roll that gathers
    // in m_qRotation does not show.
    return Matrix34_FromTranslation(m_vPosition) *
           LookRotation(constrain(QuaternionRotateVector(m_qRotation, k_vForward)), k_vWorldUp);
}

void CSGElasticHeadTransformState::Rotate(const sg::CElasticHeadTransform& node,
                                          const HmdVector3_t& vAxis, float flAngle, float flElapsed,
                                          float flSeconds) {
    // The speed rises with the angle left: at a quarter turn, limits of 1 and 3 give 2 radians per
    // second before easing.
    const float flStep =
        flSeconds *
        std::lerp(node.m_flRotationMinAngularVelocity, node.m_flRotationMaxAngularVelocity,
                  flAngle / k_flPi) *
        EaseIn(flElapsed, node.m_flRotationEaseInTime, node.m_flRotationEaseInPower) *
        EaseOut(flAngle, node.m_flRotationEaseOutAngleThreshold,
                node.m_flRotationStopAngleThreshold, node.m_flRotationEaseOutPower);
    // Opposite directions have no axis of their own.
    const HmdVector3_t vAbout = Vector_Length(vAxis) < FLT_EPSILON ? k_vWorldUp : vAxis;
    // The state lasts across frames, so one step that is not finite would spoil all later ones.
    // The step is capped at the angle left and cannot overshoot.
    if (std::isfinite(flStep))
        m_qRotation = Quaternion_Normalize(
            Quaternion_FromAxisAngle(Vector_ToDouble(vAbout), std::min(flStep, flAngle)) *
            m_qRotation);
}

void CSGElasticHeadTransformState::Translate(const sg::CElasticHeadTransform& node,
                                             const HmdVector3_t& vTarget, float flElapsed,
                                             float flSeconds) {
    const float flDistance = Vector_Distance(vTarget, m_vPosition);
    const float flStep =
        flSeconds * node.m_flTranslationVelocity *
        EaseIn(flElapsed, node.m_flTranslationEaseInTime, node.m_flTranslationEaseInPower) *
        EaseOut(flDistance, node.m_flTranslationEaseOutDistanceThreshold,
                node.m_flTranslationStopDistanceThreshold, node.m_flTranslationEaseOutPower);
    // Whatever exceeds the largest lag is made up at once: 3 m away with a step of 0.02 m, it
    // moves 2.02 m and is 0.98 m behind.
    if (std::isfinite(flStep))
        m_vPosition += Vector_Normalize(vTarget - m_vPosition) *
                       std::min(flDistance, flStep + std::max(0.0f, flDistance - k_flLargestLag));
}
