#pragma once

#include "support/childprocess.h"

#include <cstdint>
#include <optional>

namespace support {

/// runsystem running `sleep 600`: a program that goes on without the server, as a game may.
struct SleepRunner_t {
    CChildProcess runner;
    uint32_t unServer = 0; ///< The process id of the server that the runner started.
};

/// Returns once the runner's server and its program run; fails the test, and returns nothing,
/// when either did not come.
std::optional<SleepRunner_t> StartSleepRunner();

} // namespace support
