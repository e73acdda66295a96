#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// The bytes in the order of the text form.
using Uuid_t = std::array<uint8_t, 16>;

/// A random one (version 4). A failure of these two is logged and leaves the output as it was.
bool GenerateUuid(Uuid_t& uuid);

/// Takes "01234567-89ab-cdef-0123-456789abcdef" in either case.
bool UuidFromString(std::string_view svText, Uuid_t& uuid);

/// In lower case.
std::string UuidToString(const Uuid_t& uuid);
