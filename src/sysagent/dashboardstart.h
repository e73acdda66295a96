#pragma once

// The dashboard is started as the console user: the user whose server asked for it.

#include "tandril/initerror.h"

#include <cstdint>

/// 0 when the program runs; else why not (the 16x codes, or 134 when it could not be started).
vr::EVRInitError StartDashboardAsUser(uint32_t unServerProcessId);

/// Has every thread of the display runtime's host run ahead of ordinary threads, or at the highest
/// niceness where the kernel refuses that, but only for a host of the server's own user: any other
/// process is refused. Threads that the host starts later have the ordinary policy.
bool SetDisplayHostGpuPriority(uint32_t unHostProcessId, uint32_t unServerProcessId);
