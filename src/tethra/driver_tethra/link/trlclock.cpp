/*
 * Turns the os clock's nanosecond ticks into whole microseconds by division.
 */
#include "tethra/driver_tethra/link/trlclock.h"

#include "os/clock.h"

int64_t TRLGetMicroseconds() {
    return os::GetTicks() / 1000;
}
