#pragma once

// The compressed form of a skeletal pose, which applications store or send to each other.
// It is one serialised CPackedBoneTransforms.

#include "tandril/geometry.h"
#include "tandril/inputenums.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

/// Writes the pose, and sets unRequiredSize also when the buffer is too small. A position keeps 16
/// bits, relative to the pose's largest coordinate, and so does each part of a rotation.
/// A pose of more than 70 bones, or with a number that is not finite, is an invalid parameter.
vr::EVRInputError CompressPose(uint32_t unSkeletonId, std::span<const vr::VRBoneTransform_t> bones,
                               std::span<std::byte> buffer, uint32_t& unRequiredSize);

/// The number of bones of a skeleton; nothing for an unknown one.
using BoneCountLookup_t = std::function<std::optional<uint32_t>(uint32_t unSkeletonId)>;

/// Fills as many transforms as the skeleton has bones, or on failure none. The buffer may come from
/// anywhere.
vr::EVRInputError DecompressPose(std::span<const std::byte> buffer,
                                 const BoneCountLookup_t& fnGetBoneCount,
                                 std::span<vr::VRBoneTransform_t> bones, uint32_t& unSkeletonId);
