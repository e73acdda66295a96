/*
 * Converts, composes, inverts and blends bone transforms, each a rotation followed by a
 * translation. Since q and -q are the same rotation, composition and the half turn settle the sign
 * through InHemisphereOf.
 */
#include "vrcommon/animation/bonetransform.h"

BoneTransform_t ToBoneTransform(const vr::VRBoneTransform_t& bone) {
    const float* p = bone.position.v;
    return {{{p[0], p[1], p[2]}}, Quaternion_ToDouble(bone.orientation)};
}

vr::VRBoneTransform_t BoneTransformFromPose(const BoneTransform_t& bone) {
    const float* p = bone.position.v;
    return {{{p[0], p[1], p[2], 1}}, Quaternion_ToFloat(bone.rotation)};
}

vr::HmdQuaternion_t InHemisphereOf(const vr::HmdQuaternion_t& reference,
                                   const vr::HmdQuaternion_t& q) {
    return Quaternion_Dot(reference, q) < 0 ? vr::HmdQuaternion_t{-q.w, -q.x, -q.y, -q.z} : q;
}

BoneTransform_t ComposeBones(const BoneTransform_t& parent, const BoneTransform_t& child) {
    // With the parent at (1, 0, 0) turned 90 degrees about z and the child at (1, 0, 0), the
    // offset turns to (0, 1, 0) and the result is (1, 1, 0).
    return {parent.position + QuaternionRotateVector(parent.rotation, child.position),
            parent.rotation * InHemisphereOf(parent.rotation, child.rotation)};
}

BoneTransform_t InvertBone(const BoneTransform_t& bone) {
    // A rotation whose length is zero or NaN cannot be normalized and counts as none.
    const vr::HmdQuaternion_t rotation =
        Quaternion_Length(bone.rotation) > 0
            ? Quaternion_Normalize(Quaternion_Conjugate(bone.rotation))
            : k_identityQuaternion;
    return {-QuaternionRotateVector(rotation, bone.position), rotation};
}

BoneTransform_t QuatSlerp(const BoneTransform_t& from, const BoneTransform_t& to,
                          float flFraction) {
    return {Vector_Lerp(from.position, to.position, flFraction),
            Quaternion_Slerp(from.rotation, to.rotation, flFraction)};
}

bool IsBoneFinite(const BoneTransform_t& bone) {
    return Vector_IsFinite(bone.position) && Quaternion_IsFinite(bone.rotation);
}

BoneTransform_t RotateAboutY180(const BoneTransform_t& bone) {
    // The half turn takes (1, 2, 3) to (-1, 2, -3). Two of them multiply the quaternion by -1, so
    // the next line picks the sign whose w is not negative.
    BoneTransform_t turned = ComposeBones({.rotation = {.y = 1}}, bone);
    turned.rotation = InHemisphereOf(k_identityQuaternion, turned.rotation);
    return turned;
}
