#pragma once

#include "os/clock.h"

#include <cstdint>

namespace os {

// The clock that long timers read: idle time-outs and waits of minutes. It runs with the
// monotonic counter, plus a shift that any process of the running system may add to, so that
// minutes can be made to pass at once; every process of the system reads the same shift. It
// never runs backwards.

/// Nanoseconds, as GetTicks, plus the shift.
int64_t GetTimerClockTicks();

/// Moves the timer clock of the whole running system forward. A negative duration does nothing.
void AdvanceTimerClock(Duration duration);

} // namespace os
