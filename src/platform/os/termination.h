#pragma once

#include <cstdint>

namespace os {

/// From now on SIGINT, SIGTERM and SIGHUP no longer end the process, but are counted. For programs.
void CatchTerminationRequests();

uint32_t GetTerminationRequestCount();

} // namespace os
