#pragma once

#include <cstdint>

// Plain TCP sockets on 127.0.0.1, for the ends of the web interface's connections that tests,
// benchmarks and stand-ins hold. Each is a descriptor that the caller closes; -1 on failure.

/// Small writes leave at once (TCP_NODELAY).
int ConnectLoopback(uint16_t unPort);

/// -1 also when something holds the port already.
int ListenLoopback(uint16_t unPort, int nBacklog);
