#pragma once

#include "scenemixer/frameloop/frameloop.h"

/// Decides from the head's pose and the state of the output whether the headset may show the scene.
/// Where that has changed, it starts the fades. Returns the mode for the shared state, nothing
/// while the scene graph is awaited. The pose is made invalid while nobody can be seeing the
/// output.
std::optional<EDisplayLockMode> SettleDisplayLockMode(const FrameLoop_t& loop, bool bOutputActive,
                                                      vr::TrackedDevicePose_t& head);
