#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t k_ulSimulatedUniverseId = 1;

/// The headset's height above the floor, which is where the raw origin lies.
inline constexpr float k_flEyeHeight = 1.6f;

/// A play-area document for a room that is set up already, with the user in its middle.
std::string DescribeSimulatedPlayArea();
