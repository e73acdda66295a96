#pragma once

#include "hubctl/options.h"

/// Anchors a device's present pose, and prints the descriptor that its driver makes of it.
Outcome GetAnchor(const Options_t& options);
Outcome AnchorToPose(const Options_t& options);
