#include "appcore/input/bonepacking.h"

#include "generated_proto/vr_input_messages.pb.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace vr;

namespace {

constexpr uint32_t k_unFixedPointCompression = 1;
constexpr uint32_t k_unLeftHandId = 1;
constexpr uint32_t k_unRightHandId = 2;
constexpr float k_flPositionRange = 2;

struct PackedBone_t {
    int16_t position[3];
    int16_t w, x, y, z;
};
using PackedBones_t = std::array<PackedBone_t, HandBone_Count>;
static_assert(sizeof(PackedBones_t) == 434 && std::endian::native == std::endian::little);

/// From and to -1..1.
int16_t ToFixed(float flValue) {
    return std::isnan(flValue)
               ? 0
               : static_cast<int16_t>(std::lround(std::clamp(flValue, -1.0f, 1.0f) * INT16_MAX));
}

float FromFixed(int16_t nValue) {
    return static_cast<float>(nValue) / INT16_MAX;
}

PackedBone_t PackBone(const VRBoneTransform_t& bone) {
    const HmdVector4_t position = bone.position / k_flPositionRange;
    const HmdQuaternionf_t& q = bone.orientation;
    return {{ToFixed(position.v[0]), ToFixed(position.v[1]), ToFixed(position.v[2])},
            ToFixed(q.w),
            ToFixed(q.x),
            ToFixed(q.y),
            ToFixed(q.z)};
}

BoneTransform_t UnpackBone(const PackedBone_t& bone) {
    const HmdVector3_t position{
        {FromFixed(bone.position[0]), FromFixed(bone.position[1]), FromFixed(bone.position[2])}};
    return {position * k_flPositionRange, Quaternion_Normalize({.w = FromFixed(bone.w),
                                                                .x = FromFixed(bone.x),
                                                                .y = FromFixed(bone.y),
                                                                .z = FromFixed(bone.z)})};
}

} // namespace

std::string PackHandPose(const HandPose_t& pose) {
    PackedBones_t packed;
    std::ranges::transform(pose.bones, packed.begin(), PackBone);
    CPackedBoneTransforms message;
    message.set_compression_type(k_unFixedPointCompression);
    message.set_skeleton_id(pose.bRightHand ? k_unRightHandId : k_unLeftHandId);
    message.set_packed_pose(packed.data(), sizeof(packed));
    return message.SerializeAsString();
}

std::optional<HandPose_t> UnpackHandPose(std::span<const std::byte> bytes) {
    CPackedBoneTransforms message;
    PackedBones_t packed;
    if (bytes.size() > INT32_MAX ||
        !message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
        message.compression_type() != k_unFixedPointCompression ||
        (message.skeleton_id() != k_unLeftHandId && message.skeleton_id() != k_unRightHandId) ||
        message.packed_pose().size() != sizeof(packed)) {
        return std::nullopt;
    }
    std::memcpy(packed.data(), message.packed_pose().data(), sizeof(packed));

    HandPose_t pose{message.skeleton_id() == k_unRightHandId};
    for (size_t i = 0; i < packed.size(); ++i) {
        const BoneTransform_t bone = UnpackBone(packed[i]);
        if (Quaternion_Length(bone.rotation) == 0)
            return std::nullopt;
        pose.bones[i] = BoneTransformFromPose(bone);
    }
    return pose;
}
