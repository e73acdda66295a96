#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// 32 lower-case hexadecimal digits, two for each byte in order: the text of a digest.
std::string HexString16(const std::array<uint8_t, 16>& bytes);

/// JoinPath of the five, from the left, with that separator (0 for the system's own).
std::string JoinPath5(std::string_view svA, std::string_view svB, std::string_view svC,
                      std::string_view svD, std::string_view svE, char chSeparator = 0);
