#pragma once

// The dashboard is started as the console user: the user whose server asked for it.

#include "tandril/initerror.h"

#include <cstdint>

/// 0 when the program runs; else why not (the 16x codes, or 134 when it could not be started).
vr::EVRInitError StartDashboardAsUser(uint32_t unServerProcessId);

/// Raises every thread of the display runtime's host to the highest priority, but only for a
/// host of the server's own user: any other process is refused.
bool SetDisplayHostGpuPriority(uint32_t unHostProcessId, uint32_t unServerProcessId);
