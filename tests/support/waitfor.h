#pragma once

#include "os/clock.h"
#include "os/slowdown.h"

namespace support {

using namespace std::chrono_literals;

/// How long a test waits for something that must happen. It only matters when the test fails,
/// so it is long enough for a machine under heavy load, and for a sanitizer build on one.
inline constexpr os::Duration k_patience = 30s * os::k_nBuildSlowdown;

/// Polls until the condition holds. False when the deadline passed first.
template <typename Condition>
[[nodiscard]] bool WaitFor(Condition&& condition, os::CDeadline deadline = k_patience) {
    while (!condition()) {
        if (deadline.HasPassed())
            return false;
        os::SleepFor(2ms);
    }
    return true;
}

} // namespace support
