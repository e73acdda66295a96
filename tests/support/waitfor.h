#pragma once

#include "os/clock.h"

namespace support {

using namespace std::chrono_literals;

/// How many times slower the tests run in this build than in the plain one: a sanitizer's build
/// sets it, and every deadline that allows for a slow machine grows by it.
inline constexpr int k_nSlowdown = LUMETRA_TEST_SLOWDOWN;

/// How long a test waits for something that must happen. It only matters when the test fails,
/// so it is long enough for a machine under heavy load.
inline constexpr os::Duration k_patience = 30s * k_nSlowdown;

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
