#pragma once

#include "os/clock.h"

namespace gpu {

/// Stands in for the vertical blanks of a display that reports none. The blanks fall on multiples
/// of the period on the monotonic counter, so all processes agree on them.
class CRefreshClock {
public:
    explicit CRefreshClock(double flRefreshRate)
        : m_nPeriod(static_cast<int64_t>(
              os::k_nTicksPerSecond /
              (flRefreshRate >= 1.0 && flRefreshRate <= 1000.0 ? flRefreshRate : k_flUsualRate))) {}

    /// The number of the refresh under way.
    int64_t GetRefresh() const { return os::GetTicks() / m_nPeriod; }

    /// Returns at once if that refresh is over.
    void WaitForEndOf(int64_t nRefresh) const { os::SleepUntilTicks((nRefresh + 1) * m_nPeriod); }

private:
    static constexpr double k_flUsualRate = 60.0;

    int64_t m_nPeriod;
};

} // namespace gpu
