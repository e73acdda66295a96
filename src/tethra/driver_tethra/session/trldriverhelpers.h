#pragma once

#include <cstdint>
#include <string>

/// "a.b.c.d:port" from an address in host order.
std::string FormatIPv4Endpoint(uint32_t unAddress, uint16_t usPort);
