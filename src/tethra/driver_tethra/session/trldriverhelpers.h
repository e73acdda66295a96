#pragma once

#include "tandril/geometry.h"

#include <json/value.h>

#include <cstdint>
#include <string>

/// "a.b.c.d:port" from an address in host order.
std::string FormatIPv4Endpoint(uint32_t unAddress, uint16_t usPort);
/// With an automatic base: "0x" hexadecimal, a leading 0 octal; 0 for text that is no number.
uint64_t ParseUnsigned64(const char* pchText);
/// The three rows of four, in row order.
Json::Value Matrix34ToJson(const vr::HmdMatrix34_t& matrix);
