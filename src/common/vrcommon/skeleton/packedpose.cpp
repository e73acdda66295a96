#include "vrcommon/skeleton/packedpose.h"

#include "generated_proto/vr_input_messages.pb.h"
#include "vrcommon/math/quaternion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t k_unCompressionType = 1;
constexpr size_t k_unMaxPackedSize = 992;

/// Each number is a fraction of INT16_MAX.
struct PackedBone_t {
    int16_t position[3];
    int16_t w, x, y, z;
};

/// Stored little-endian, and only as far as there are bones.
struct PackedPose_t {
    static constexpr size_t k_unMaxBones =
        (k_unMaxPackedSize - sizeof(float)) / sizeof(PackedBone_t);

    float flPositionRange; ///< In metres.
    PackedBone_t bones[k_unMaxBones];

    static constexpr size_t SizeFor(size_t unBones) {
        return offsetof(PackedPose_t, bones) + unBones * sizeof(PackedBone_t);
    }
};
static_assert(PackedPose_t::SizeFor(1) == 18 && PackedPose_t::k_unMaxBones == 70);

int16_t Quantize(double flFraction) {
    return static_cast<int16_t>(std::lround(flFraction * INT16_MAX));
}

float Dequantize(int16_t nValue) {
    return std::max(static_cast<float>(nValue) / INT16_MAX, -1.0f);
}

/// The largest coordinate, never 0; nothing for a pose that is not finite.
std::optional<float> MeasurePositionRange(std::span<const vr::VRBoneTransform_t> bones) {
    float flRange = std::numeric_limits<float>::min();
    for (const vr::VRBoneTransform_t& bone : bones) {
        if (!Quaternion_IsFinite(Quaternion_ToDouble(bone.orientation)))
            return std::nullopt;
        for (const float flCoordinate : std::span(bone.position.v).first<3>()) {
            if (!std::isfinite(flCoordinate))
                return std::nullopt;
            flRange = std::max(flRange, std::abs(flCoordinate));
        }
    }
    return flRange;
}

PackedBone_t PackBone(const vr::VRBoneTransform_t& bone, float flRange) {
    const float* p = bone.position.v;
    const auto q = Quaternion_Normalize(Quaternion_ToDouble(bone.orientation));
    return {{Quantize(p[0] / flRange), Quantize(p[1] / flRange), Quantize(p[2] / flRange)},
            Quantize(q.w),
            Quantize(q.x),
            Quantize(q.y),
            Quantize(q.z)};
}

vr::VRBoneTransform_t UnpackBone(const PackedBone_t& bone, float flRange) {
    const int16_t* p = bone.position;
    const vr::HmdQuaternion_t q{Dequantize(bone.w), Dequantize(bone.x), Dequantize(bone.y),
                                Dequantize(bone.z)};
    return {
        {{Dequantize(p[0]) * flRange, Dequantize(p[1]) * flRange, Dequantize(p[2]) * flRange, 1}},
        Quaternion_ToFloat(Quaternion_Normalize(q))};
}

std::optional<PackedPose_t> ReadPackedPose(const std::string& sBytes, size_t unBones) {
    if (unBones > PackedPose_t::k_unMaxBones || sBytes.size() != PackedPose_t::SizeFor(unBones))
        return std::nullopt;
    PackedPose_t pose{};
    std::memcpy(&pose, sBytes.data(), sBytes.size());
    return std::isfinite(pose.flPositionRange) ? std::optional(pose) : std::nullopt;
}

} // namespace

vr::EVRInputError CompressPose(uint32_t unSkeletonId, std::span<const vr::VRBoneTransform_t> bones,
                               std::span<std::byte> buffer, uint32_t& unRequiredSize) {
    const std::optional<float> flRange = MeasurePositionRange(bones);
    if (!flRange || bones.size() > PackedPose_t::k_unMaxBones)
        return vr::VRInputError_InvalidParam;

    PackedPose_t pose{.flPositionRange = *flRange};
    std::ranges::transform(bones, pose.bones,
                           [&](const auto& bone) { return PackBone(bone, *flRange); });

    CPackedBoneTransforms message;
    message.set_compression_type(k_unCompressionType);
    message.set_skeleton_id(unSkeletonId);
    message.set_packed_pose(&pose, PackedPose_t::SizeFor(bones.size()));

    unRequiredSize = static_cast<uint32_t>(message.ByteSizeLong());
    if (buffer.size() < unRequiredSize)
        return vr::VRInputError_BufferTooSmall;
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(buffer.data()));
    return vr::VRInputError_None;
}

vr::EVRInputError DecompressPose(std::span<const std::byte> buffer,
                                 const BoneCountLookup_t& fnGetBoneCount,
                                 std::span<vr::VRBoneTransform_t> bones, uint32_t& unSkeletonId) {
    CPackedBoneTransforms message;
    if (buffer.size() > INT_MAX ||
        !message.ParseFromArray(buffer.data(), static_cast<int>(buffer.size())) ||
        message.compression_type() != k_unCompressionType)
        return vr::VRInputError_InvalidCompressedData;

    const std::optional<uint32_t> unBones = fnGetBoneCount(message.skeleton_id());
    if (!unBones)
        return vr::VRInputError_InvalidCompressedData;
    if (bones.size() < *unBones)
        return vr::VRInputError_BufferTooSmall;

    const std::optional<PackedPose_t> pose = ReadPackedPose(message.packed_pose(), *unBones);
    if (!pose)
        return vr::VRInputError_InvalidCompressedData;
    for (uint32_t unBone = 0; unBone < *unBones; ++unBone)
        bones[unBone] = UnpackBone(pose->bones[unBone], pose->flPositionRange);
    unSkeletonId = message.skeleton_id();
    return vr::VRInputError_None;
}
