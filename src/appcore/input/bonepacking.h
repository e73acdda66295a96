#pragma once

#include "appcore/input/handskeletons.h"

// The form in which applications send a hand to each other: less than half the size, and exact to a
// tenth of a millimetre for bones within two metres of their parents.

struct HandPose_t {
    bool bRightHand;
    HandBones_t bones;
};

std::string PackHandPose(const HandPose_t& pose);

/// Nothing for bytes that PackHandPose cannot have made.
std::optional<HandPose_t> UnpackHandPose(std::span<const std::byte> bytes);
