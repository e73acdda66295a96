/*
 * Turns time-outs into absolute points on the monotonic clock, so that a sleep which a signal
 * interrupts resumes towards the same end.
 */
#include "os/clock.h"

#include <algorithm>
#include <cerrno>

namespace os {

int64_t GetTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * k_nTicksPerSecond + now.tv_nsec;
}

void SleepUntilTicks(int64_t nTicks) {
    const timespec wake = TicksToTimespec(std::max<int64_t>(nTicks, 0));
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

void SleepFor(Duration duration) {
    SleepUntilTicks(CDeadline(duration).Ticks());
}

int64_t CDeadline::TicksAfter(Duration timeout) {
    // Zero counts as passed, so Remaining answers without reading the clock.
    if (timeout <= Duration::zero())
        return 0;
    int64_t nTicks;
    // A sum too large for 64 bits becomes INT64_MAX, which IsNever takes as no limit.
    if (timeout == k_forever || __builtin_add_overflow(GetTicks(), timeout.count(), &nTicks))
        return INT64_MAX;
    return nTicks;
}

Duration CDeadline::Remaining() const {
    if (IsNever())
        return k_forever;
    if (m_nTicks <= 0)
        return Duration::zero();
    return Duration(std::max<int64_t>(m_nTicks - GetTicks(), 0));
}

} // namespace os
