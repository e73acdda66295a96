/*
 * Computes poses for things that face or follow the head. Straighten is the core: it removes roll
 * and, near the horizon, pitch, and both the dashboard and the head-aligned pose use it with bands
 * of their own. LookRotation builds a rotation from a direction, and WithRotation puts a new
 * rotation into a transform while keeping its place and scale.
 */
#include "scenemixer/scenegraph/placement.h"

#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"

#include <algorithm>
#include <cfloat>

using namespace vr;

namespace {

/// Degrees between straight up and the direction of view.
constexpr float k_flLevel = 90;
// Levelling fades in from 70 degrees to a band's flLevelBegin, is full up to its flLevelEnd, and
// has faded out at 120.
constexpr float k_flSnapBegin = 70;
constexpr float k_flSnapEnd = 120;
constexpr float k_flSteepUp = 30;
constexpr float k_flSteepBlend = 15;

struct PitchBands_t {
    float flLevelBegin;
    float flLevelEnd;
    float flSteepDown;
};
constexpr PitchBands_t k_dashboardBands{89, 91, 155};
constexpr PitchBands_t k_grabBands{80, 110, 160};

// The neck lies 15 cm below and 9 cm behind the eyes, as -z is forward.
constexpr HmdVector3_t k_vNeckFromEyes{{0, -0.15f, 0.09f}};

// The view runs along -z, so -m[1][2] is its height: 0 degrees is straight up, 180 straight down.
// The clamp keeps rounding errors from making acos return NaN.
float GetAngleFromZenith(const HmdMatrix34_t& rotation) {
    return RadiansToDegrees(std::acos(std::clamp(-rotation.m[1][2], -1.0f, 1.0f)));
}

/// 0 at the first value and 1 at the second, clamped.
float Ramp(float flValue, float flZero, float flOne) {
    // The zero end may be the larger: Ramp(115, 120, 110) is 0.5. The two ends must differ.
    return std::clamp((flValue - flZero) / (flOne - flZero), 0.0f, 1.0f);
}

/// Near the poles, where the heading means little, the rotation stays as it is.
HmdMatrix34_t Straighten(const HmdMatrix34_t& rotation, const PitchBands_t& bands) {
    const float flAngle = GetAngleFromZenith(rotation);
    // With k_grabBands, 75 degrees gives min(0.5, 1) = 0.5, so half of the 15 degrees of upward
    // pitch remains.
    const float flLevelness = std::min(Ramp(flAngle, k_flSnapBegin, bands.flLevelBegin),
                                       Ramp(flAngle, k_flSnapEnd, bands.flLevelEnd));
    const float flPitch = DegreesToRadians((k_flLevel - flAngle) * (1 - flLevelness));
    const HmdMatrix34_t straight =
        Matrix34_FromYaw(Matrix34_GetYaw(rotation)) * AxisAngleToMatrix34({{1, 0, 0}}, flPitch);
    // Nothing is straightened up to 30 degrees, all from 45 on; downwards it fades out over the
    // last 15 degrees before flSteepDown.
    const float flStraightness =
        std::min(Ramp(flAngle, k_flSteepUp, k_flSteepUp + k_flSteepBlend),
                 Ramp(flAngle, bands.flSteepDown, bands.flSteepDown - k_flSteepBlend));
    return Matrix34_Interpolate(rotation, straight, flStraightness);
}

} // namespace

HmdMatrix34_t LookRotation(const HmdVector3_t& forward, const HmdVector3_t& up) {
    if (Vector_Length(forward) < FLT_EPSILON)
        return k_identityMatrix34;
    const HmdVector3_t z = -Vector_Normalize(forward);
    const HmdVector3_t across = Vector_Cross(up, z);
    // Here up gives no sideways direction, being parallel to z or zero, so +z is turned to z the
    // shortest way. If z lies on that axis already, world up serves for the turn of 0 or 180
    // degrees.
    if (Vector_Length(across) < FLT_EPSILON) {
        const HmdVector3_t axis = Vector_Cross(HmdVector3_t{{0, 0, 1}}, z);
        return AxisAngleToMatrix34(Vector_Length(axis) < FLT_EPSILON ? k_vWorldUp : axis,
                                   std::acos(std::clamp(z.v[2], -1.0f, 1.0f)));
    }
    const HmdVector3_t x = Vector_Normalize(across);
    return Matrix34_FromColumns(x, Vector_Cross(z, x), z, {});
}

HmdMatrix34_t WithRotation(const HmdMatrix34_t& transform, const HmdMatrix34_t& rotation) {
    // The rotation must be free of scale, or its scale would multiply with the one kept.
    HmdMatrix34_t result = rotation * Matrix34_FromScale(Matrix34_GetScale(transform));
    Matrix34_SetTranslation(result, Matrix34_GetTranslation(transform));
    return result;
}

HmdMatrix34_t LookAtPoint(const HmdMatrix34_t& transform, const HmdVector3_t& point,
                          const HmdVector3_t& up) {
    // The direction leads away from the point, so it is +z that faces the point.
    return WithRotation(transform, LookRotation(Matrix34_GetTranslation(transform) - point, up));
}

HmdMatrix34_t ComputeDashboardPose(const HmdMatrix34_t& head, bool bFree) {
    const HmdMatrix34_t rigid = Matrix34_RemoveScale(head);
    // From 70 degrees on, a dashboard that is not free keeps only the heading; further up it tilts
    // with the view.
    const HmdMatrix34_t rotation = bFree || GetAngleFromZenith(rigid) < k_flSnapBegin
                                       ? Straighten(rigid, k_dashboardBands)
                                       : Matrix34_FromYaw(Matrix34_GetYaw(rigid));
    HmdMatrix34_t pose = WithRotation(head, rotation);
    // Shifts the pose so that the neck stays where the head has it, instead of turning about the
    // eyes.
    Matrix34_SetTranslation(pose, Matrix34_TransformPoint(rigid, k_vNeckFromEyes) -
                                      Matrix34_TransformDirection(rotation, k_vNeckFromEyes));
    return pose;
}

HmdMatrix34_t ComputeHeadAlignedPose(const HmdMatrix34_t& transform) {
    return WithRotation(transform, Straighten(Matrix34_RemoveScale(transform), k_grabBands));
}

bool IsTransformNear(float flMaxDistance, float flMaxAngle, float flMaxScaleDifference,
                     const HmdMatrix34_t& a, const HmdMatrix34_t& b) {
    const auto getRotation = [](const HmdMatrix34_t& transform) {
        return Quaternion_Normalize(Quaternion_FromMatrix34(Matrix34_RemoveScale(transform)));
    };
    // The limits are inclusive, and the quaternions are built only if place and scale are near
    // enough.
    return Vector_Distance(Matrix34_GetTranslation(a), Matrix34_GetTranslation(b)) <=
               flMaxDistance &&
           Vector_Distance(Matrix34_GetScale(a), Matrix34_GetScale(b)) <= flMaxScaleDifference &&
           Quaternion_AngleBetween(getRotation(a), getRotation(b)) <= flMaxAngle;
}
