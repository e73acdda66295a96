#pragma once

#include "vrcommon/math/quaternion.h"

/// A bone's place relative to its parent (bone space) or to the skeleton's root (model space).
struct BoneTransform_t {
    vr::HmdVector3_t position{};
    vr::HmdQuaternion_t rotation = k_identityQuaternion;
};

/// From and to the record of the published interfaces.
BoneTransform_t ToBoneTransform(const vr::VRBoneTransform_t& bone);
vr::VRBoneTransform_t BoneTransformFromPose(const BoneTransform_t& bone);

/// The child's transform in the space that the parent's is in.
BoneTransform_t ComposeBones(const BoneTransform_t& parent, const BoneTransform_t& child);
BoneTransform_t InvertBone(const BoneTransform_t& bone);

/// Blends the position along a line and the rotation along the shorter arc.
BoneTransform_t QuatSlerp(const BoneTransform_t& from, const BoneTransform_t& to, float flFraction);

bool IsBoneFinite(const BoneTransform_t& bone);

/// Files face the other way than the runtime does. Applying this twice changes nothing.
BoneTransform_t RotateAboutY180(const BoneTransform_t& bone);

/// The same rotation, with the sign that puts it nearer to the reference.
vr::HmdQuaternion_t InHemisphereOf(const vr::HmdQuaternion_t& reference,
                                   const vr::HmdQuaternion_t& q);
