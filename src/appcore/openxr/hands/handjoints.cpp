#include "appcore/openxr/hands/handjoints.h"

#include "appcore/openxr/core/xrmath.h"
#include "vrcommon/animation/animresource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vr;

namespace {

constexpr std::array<float, XR_HAND_JOINT_COUNT_EXT> k_jointRadii = {
    0.0119f, 0.0119f,                              // Palm and wrist.
    0.0121f, 0.0117f, 0.0105f,  0.0096f,           // Thumb.
    0.0210f, 0.0106f, 0.0095f,  0.0086f,  0.0077f, // Index finger.
    0.0214f, 0.0113f, 0.00799f, 0.00795f, 0.0069f, // Middle finger.
    0.0191f, 0.0105f, 0.0084f,  0.0074f,  0.0065f, // Ring finger.
    0.0185f, 0.0090f, 0.0075f,  0.0067f,  0.0065f, // Little finger.
};

constexpr HmdVector3_t k_yAxis{{0, 1, 0}};
constexpr HmdVector3_t k_zAxis{{0, 0, 1}};

/// The palm has no bone of its own; every other joint has that of its number.
int XrHandJointToBoneIndex(XrHandJointEXT eJoint) {
    return eJoint == XR_HAND_JOINT_PALM_EXT ? k_nNoBone : int(eJoint);
}

XrPosef BoneTransformToXrPose(const BoneTransform_t& bone) {
    const HmdQuaternionf_t q = Quaternion_ToFloat(bone.rotation);
    return {{q.x, q.y, q.z, q.w}, ToXrVector(bone.position)};
}

HmdQuaternion_t TurnAboutOwnZ(const HmdQuaternion_t& rotation, double flRadians) {
    return rotation * Quaternion_FromAxisAngle(Vector_ToDouble(k_zAxis), flRadians);
}

/// The shortest rotation from one direction to another.
HmdQuaternion_t Swing(const HmdVector3_t& from, const HmdVector3_t& to) {
    return Quaternion_FromAxisAngle(Vector_ToDouble(Vector_Cross(from, to)),
                                    std::acos(std::clamp(Vector_Dot(from, to), -1.0f, 1.0f)));
}

HmdQuaternion_t AimZ(const HmdQuaternion_t& rotation, const HmdVector3_t& direction) {
    return Swing(QuaternionRotateVector(rotation, k_zAxis), direction) * rotation;
}

/// Turns about the joint's own y axis only, so that the wrist stays level with the hand.
HmdQuaternion_t AimZLevel(const HmdQuaternion_t& rotation, const HmdVector3_t& direction) {
    const HmdVector3_t up = QuaternionRotateVector(rotation, k_yAxis);
    return Swing(Vector_Cross(up, QuaternionRotateVector(rotation, k_zAxis)),
                 Vector_Cross(up, direction)) *
           rotation;
}

} // namespace

float GetJointRadius(XrHandJointEXT eJoint) {
    return k_jointRadii[eJoint];
}

XrPosef GetJointPose(XrHandJointEXT eJoint, bool bRightHand, const CAnimSkeleton& skeleton,
                     const HandBoneArray_t& bones) {
    const int nOwnBone = XrHandJointToBoneIndex(eJoint);
    const int nBone = nOwnBone == k_nNoBone ? HandBone_MiddleMetacarpal : nOwnBone;
    BoneTransform_t joint = ToBoneTransform(bones[nBone]);
    if (!bRightHand)
        joint.rotation = TurnAboutOwnZ(joint.rotation, std::numbers::pi);

    const auto PositionOf = [&](int nOther) { return ToBoneTransform(bones[nOther]).position; };
    const auto AwayFrom = [&](int nOther) {
        return Vector_Normalize(joint.position - PositionOf(nOther));
    };

    if (eJoint == XR_HAND_JOINT_PALM_EXT) {
        joint.position = (joint.position + PositionOf(nBone + 1)) * 0.5f;
        joint.rotation = AimZ(joint.rotation, AwayFrom(nBone + 1));
    } else if (eJoint == XR_HAND_JOINT_WRIST_EXT) {
        joint.rotation = AimZLevel(TurnAboutOwnZ(joint.rotation, std::numbers::pi / 2),
                                   AwayFrom(HandBone_MiddleMetacarpal));
    } else if (skeleton.GetChildCount(nBone) == 1) {
        joint.rotation = AimZ(joint.rotation, AwayFrom(skeleton.GetChild(nBone, 0)));
    } else if (const int nParent = skeleton.GetParent(nBone); nParent != k_nNoBone) {
        // A tip's bone is on the skin, and its joint inside the finger.
        const HmdVector3_t back = AwayFrom(nParent) * -1.0f;
        joint.position = joint.position + back * GetJointRadius(eJoint);
        joint.rotation = AimZ(joint.rotation, back);
    }
    return BoneTransformToXrPose(joint);
}
