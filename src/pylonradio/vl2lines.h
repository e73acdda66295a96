#pragma once

// The patterns by which the tagged text lines are read. Each is compiled once, and searched
// anywhere in a line.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace pylonradio::vl2 {

/// A pattern with the literal text that every match of it holds, which is looked for first: most
/// lines lack it, and a plain search costs far less than the pattern's.
struct Pattern_t {
    std::regex regex;
    std::string_view svLiteral;
};

/// "^(::FSX::)([0-9A-F]{4})": the line's tag.
const Pattern_t& TagPattern();
/// The tag of a line, nothing when it has none.
std::optional<uint16_t> FindTag(const std::string& sLine);
/// Whether the pattern is found in the line, with its groups.
bool Search(const std::string& sLine, std::smatch& match, const Pattern_t& pattern);
/// The text of a pattern's group, nothing when the pattern is not found.
std::optional<std::string> FindGroup(const std::string& sLine, const Pattern_t& pattern,
                                     size_t unGroup);
/// Hexadecimal digit pairs from the start; a last single digit is a byte of its own. One digit
/// alone gives no bytes.
std::vector<uint8_t> HexToBytes(const std::string& sDigits);
/// The reply line as read: up to its first zero byte, and before its first "RAW:".
std::string TrimReceived(const char* pchBytes, size_t unSize);

const Pattern_t& Uuid16Pattern();
const Pattern_t& Uuid128Pattern();
const Pattern_t& HandleRangePattern();
const Pattern_t& HandlePattern();
const Pattern_t& ValuePattern();
const Pattern_t& NotificationValuePattern();
const Pattern_t& ReturnCodePattern();
const Pattern_t& VersionPattern();

} // namespace pylonradio::vl2
