#pragma once

#include "tandril/tracking.h"

#include <span>

/// A connected controller that may be held in a hand.
struct HandCandidate_t {
    vr::TrackedDeviceIndex_t unDevice;
    vr::ETrackedControllerRole eHint = vr::TrackedControllerRole_Invalid;
    int32_t nPriority = 0;
    float flRightOfHead = 0; ///< Metres; 0 while either is not tracked.
};

struct Hands_t {
    vr::TrackedDeviceIndex_t unLeft = vr::k_unTrackedDeviceIndexInvalid;
    vr::TrackedDeviceIndex_t unRight = vr::k_unTrackedDeviceIndexInvalid;

    bool operator==(const Hands_t&) const = default;
};

/// Each hand goes to the controller of the highest priority that is made for it, and among equals
/// stays with the one that has it. Controllers that fit either hand keep theirs if it is still
/// free, and otherwise fill the free ones by where they are.
Hands_t SelectHands(std::span<const HandCandidate_t> candidates, const Hands_t& current);
