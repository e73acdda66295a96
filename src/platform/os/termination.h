#pragma once

#include <cstdint>

namespace os {

/// From now on SIGINT, SIGTERM and SIGHUP no longer end the process, but are counted. For programs.
void CatchTerminationRequests();

uint32_t GetTerminationRequestCount();

/// From now on the end of the parent process sends this one SIGTERM, and so does the end of the
/// parent's thread that started it, which must be its only one. A parent that has ended already
/// counts as a request at once.
void RequestTerminationWithParent();

} // namespace os
