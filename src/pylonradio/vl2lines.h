#pragma once

// The patterns by which the tagged text lines are read. Each is compiled once, and searched
// anywhere in a line.

#include "pylonradio/protocol/vl2protocol.h"

#include <array>
#include <cstdint>
#include <cstdio>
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
    /// Every match begins with the literal, so the pattern is tried only where the literal is.
    bool bLiteralBegins = false;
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
/// The firmware revision text, "R: <radio>, M: <mcu>, B: <bootloader>" (groups 2, 4 and 6).
const Pattern_t& FirmwareRevisionPattern();

// An advertisement line of a scan; each value is the pattern's last group.
const Pattern_t& ScanAddressPattern();
const Pattern_t& ScanNamePattern();
const Pattern_t& ScanRssiPattern();
const Pattern_t& ScanManufacturerPattern();

/// The printf form of a command; unVariant picks among the forms of one command.
const char* CommandFormat(EVl2Command eCommand, size_t unVariant = 0);

/// A command's text as the fixed buffer holds it: at most 255 characters.
template <typename... Arguments>
std::string FormatCommand(const char* pchFormat, Arguments... arguments) {
    std::array<char, k_unMaxCommandChars + 1> text{};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(text.data(), text.size(), pchFormat, arguments...);
#pragma GCC diagnostic pop
    return text.data();
}

/// A scan's or a connection's time-out in the link program's units, and each reply line's wait.
struct LinkTimeout_t {
    unsigned unUnits;
    float flReplyWaitSeconds;
};
LinkTimeout_t MakeLinkTimeout(int nTimeoutInSeconds);

} // namespace pylonradio::vl2
