/*
 * Checks the packing of a hand's bone transforms into a compact message and back: its precision,
 * its size and its refusals. Poses are made by formula, compressed to a byte string and
 * decompressed through a lookup that knows a single skeleton. The damage test starts from a good
 * message and spoils one thing at a time, so that each refusal has one cause.
 */
#include "vrcommon/skeleton/packedpose.h"

#include "generated_proto/vr_input_messages.pb.h"
#include "vrcommon/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t k_unHand = 5;
constexpr uint32_t k_unHandBones = 31;

using Pose = std::vector<vr::VRBoneTransform_t>;

Pose MakePose(size_t unBones) {
    Pose pose;
    // The position and the rotation both depend on the bone's index, so bones that change places
    // would be noticed.
    for (float fl = 0; pose.size() < unBones; ++fl) {
        pose.push_back({{{0.2f * std::sin(fl), -0.01f * fl, 0.001f, 1}},
                        Quaternion_ToFloat(Quaternion_FromAxisAngle({{1, fl, -2}}, 0.3 * fl))});
    }
    return pose;
}

std::string Compress(const Pose& pose) {
    uint32_t unSize = 0;
    // The first call has no room and is made for the size alone; the second must then succeed in
    // exactly that many bytes.
    EXPECT_EQ(CompressPose(k_unHand, pose, {}, unSize), vr::VRInputError_BufferTooSmall);
    std::string sBytes(unSize, 0);
    EXPECT_EQ(CompressPose(k_unHand, pose, std::as_writable_bytes(std::span(sBytes)), unSize),
              vr::VRInputError_None);
    return sBytes;
}

vr::EVRInputError Decompress(const std::string& sBytes, Pose& pose) {
    uint32_t unSkeletonId = 0;
    return DecompressPose(
        std::as_bytes(std::span(sBytes)),
        [](uint32_t unId) {
            // The lookup gives the bone count for a skeleton id, or nothing for an unknown one.
            return unId == k_unHand ? std::optional(k_unHandBones) : std::nullopt;
        },
        pose, unSkeletonId);
}

TEST(PackedPose, AHandComesBackWithinMicrometresAtHalfItsSize) {
    const Pose original = MakePose(k_unHandBones);
    const std::string sBytes = Compress(original);
    EXPECT_LT(sBytes.size(), std::span(original).size_bytes() / 2);

    Pose restored(k_unHandBones);
    ASSERT_EQ(Decompress(sBytes, restored), vr::VRInputError_None);
    for (uint32_t unBone = 0; unBone < k_unHandBones; ++unBone) {
        for (int nAxis = 0; nAxis < 4; ++nAxis)
            EXPECT_NEAR(restored[unBone].position.v[nAxis], original[unBone].position.v[nAxis],
                        1e-5);
        // A quaternion and its negation are the same rotation but would give -1 here, so the sign
        // has to survive too.
        EXPECT_NEAR(Quaternion_Dot(Quaternion_ToDouble(restored[unBone].orientation),
                                   Quaternion_ToDouble(original[unBone].orientation)),
                    1, 1e-6);
    }

    // Room for 30 bones is too little for a message of 31.
    restored.pop_back();
    EXPECT_EQ(Decompress(sBytes, restored), vr::VRInputError_BufferTooSmall);
}

TEST(PackedPose, DamagedDataIsRefused) {
    const std::string sGood = Compress(MakePose(k_unHandBones));
    const auto Changed = [&](void (*pfnChange)(CPackedBoneTransforms&)) {
        CPackedBoneTransforms message;
        message.ParseFromString(sGood);
        pfnChange(message);
        return message.SerializeAsString();
    };
    // The third case packs without error, as 32 bones are only wrong for a skeleton that the
    // lookup says has 31.
    const std::string cases[] = {
        "",
        sGood.substr(0, sGood.size() - 1),
        Compress(MakePose(k_unHandBones + 1)),
        Changed([](auto& message) { message.set_compression_type(2); }),
        Changed([](auto& message) { message.set_skeleton_id(k_unHand + 1); }),
        Changed([](auto& message) { message.mutable_packed_pose()->replace(0, 4, 4, '\xFF'); }),
    };
    Pose pose(k_unHandBones);
    for (const std::string& sBytes : cases)
        EXPECT_EQ(Decompress(sBytes, pose), vr::VRInputError_InvalidCompressedData)
            << &sBytes - cases;
}

TEST(PackedPose, APoseThatCannotBePackedIsRefused) {
    Pose notFinite = MakePose(2);
    notFinite[1].position.v[2] = NAN;
    uint32_t unSize = 0;
    // The output is empty here as well, yet the answer must be InvalidParam and not
    // BufferTooSmall, so the pose is judged before the room.
    for (const Pose& pose : {MakePose(71), notFinite})
        EXPECT_EQ(CompressPose(k_unHand, pose, {}, unSize), vr::VRInputError_InvalidParam);
}

} // namespace
