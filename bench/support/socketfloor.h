#pragma once

#include "os/socket.h"

#include <array>

// The floor of whatever could have been a request: a round trip over a bare socket.

namespace bench {

using Payload_t = std::array<std::byte, 100>;

/// Where the scheduler puts the two ends matters more than what they run, so each keeps to one
/// processor: the nth that it may use. Threads started later inherit it.
void KeepToProcessor(int nOrdinal);

/// Sends back what comes, until the other end closes.
void EchoBareSocket(const os::CLocalSocket& socket);
void MakeBareRoundTrip(const os::CLocalSocket& socket);

} // namespace bench
