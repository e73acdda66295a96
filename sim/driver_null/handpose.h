#pragma once

#include "tandril/geometry.h"
#include "vrcommon/animation/handskeleton.h"

#include <array>
#include <span>

/// From 0, open, to 1, closed. The thumb comes first.
using FingerCurls_t = std::array<float, std::size(k_fingerMetacarpals)>;

using HandPose_t = std::array<vr::VRBoneTransform_t, HandBone_Count>;

/// Moves each finger of the open hand toward the closed one. All poses are whole and in bone space.
HandPose_t CurlHand(std::span<const vr::VRBoneTransform_t> open,
                    std::span<const vr::VRBoneTransform_t> closed, const FingerCurls_t& curls);
