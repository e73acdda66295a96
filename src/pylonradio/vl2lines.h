#pragma once

// The patterns by which the tagged text lines are read. Each is compiled once, and searched
// anywhere in a line.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace pylonradio::vl2 {

/// "^(::FSX::)([0-9A-F]{4})": the line's tag.
const std::regex& TagPattern();
/// The tag of a line, nothing when it has none.
std::optional<uint16_t> FindTag(const std::string& sLine);
/// The text of a pattern's group, nothing when the pattern is not found.
std::optional<std::string> FindGroup(const std::string& sLine, const std::regex& pattern,
                                     size_t unGroup);
/// Hexadecimal digit pairs from the start; a last single digit is a byte of its own. One digit
/// alone gives no bytes.
std::vector<uint8_t> HexToBytes(const std::string& sDigits);
/// The reply line as read: up to its first zero byte, and before its first "RAW:".
std::string TrimReceived(const char* pchBytes, size_t unSize);

const std::regex& Uuid16Pattern();
const std::regex& Uuid128Pattern();
const std::regex& HandleRangePattern();
const std::regex& HandlePattern();
const std::regex& ValuePattern();
const std::regex& NotificationValuePattern();
const std::regex& ReturnCodePattern();
const std::regex& VersionPattern();

} // namespace pylonradio::vl2
