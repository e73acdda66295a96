#pragma once

// The second-generation text protocol on the send and receive sockets. A command is one packet,
// "::FSX::", a four-digit upper-case hexadecimal tag, a blank and the command text, with no line
// end and no terminator. Each reply line is one packet that begins with the prefix and the same
// tag; the last is "RET:" and a two-digit upper-case hexadecimal result. Notifications carry the
// tag 0000 and "HANDLE:". Numbers in replies are upper-case hexadecimal.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pylonradio {

inline constexpr std::string_view k_svLinePrefix = "::FSX::";
/// Prefix, tag, blank and text.
inline constexpr const char* k_pchCommandFormat = "::FSX::%4.4X %s";
inline constexpr size_t k_unTagDigits = 4;
/// Notifications carry this tag; the library's own tags never take it.
inline constexpr uint16_t k_unNotificationTag = 0x0000;
/// A command's text is cut at this many characters.
inline constexpr size_t k_unMaxCommandChars = 255;
/// A received packet is read up to its first zero byte, at most this many bytes.
inline constexpr size_t k_unMaxReplyBytes = 1023;

inline constexpr std::string_view k_svReturnMarker = "RET:";
/// Everything from the first of these on is dropped before a line is read.
inline constexpr std::string_view k_svRawMarker = "RAW:";
inline constexpr std::string_view k_svHandleMarker = "HANDLE:";

/// The commands that the link program takes, by their first word.
enum class EVl2Command {
    Connect,
    Disconnect,
    Services,
    Characteristics,
    Descriptors,
    Pair,
    Read,
    WriteWithResponse,
    WriteWithoutResponse,
    Reset,
    Scan,
};

struct Vl2CommandFormat_t {
    EVl2Command eCommand;
    std::string_view svKeyword;
    /// printf form of the whole command; a written value follows as two upper-case hexadecimal
    /// digits per byte.
    const char* pchFormat;
    /// How long each reply line may take, in seconds; 0 where the wait is the caller's or
    /// follows from the command's own time-out (T × 1.28 + 1 s), and for a write without
    /// response, which has no reply.
    float flReplyWaitSeconds;
};

inline constexpr std::array<Vl2CommandFormat_t, 13> k_vl2CommandFormats{{
    {EVl2Command::Connect, "CONNECT",
     "CONNECT -ADDR_TYPE %s -SV_TO 190 -CON_MIN 6 -CON_MAX 6 -T %X %s", 0.0f},
    {EVl2Command::Disconnect, "DISCONNECT", "DISCONNECT", 3.0f},
    {EVl2Command::Services, "SERVICES", "SERVICES", 5.0f},
    {EVl2Command::Services, "SERVICES", "SERVICES -U16 %4.4X", 5.0f},
    {EVl2Command::Services, "SERVICES", "SERVICES -U128 %s", 5.0f},
    {EVl2Command::Characteristics, "CHARS", "CHARS -S %4.4X -E %4.4X", 5.0f},
    {EVl2Command::Descriptors, "DESCS", "DESCS -S %4.4X -E %4.4X", 5.0f},
    {EVl2Command::Pair, "PAIR", "PAIR -NONCE %6.6d", 5.0f},
    {EVl2Command::Read, "READ", "READ -H %4.4X", 5.0f},
    {EVl2Command::WriteWithResponse, "WRITE_W_RESP", "WRITE_W_RESP -H %4.4X ", 0.0f},
    {EVl2Command::WriteWithoutResponse, "WRITE_WO_RESP", "WRITE_WO_RESP -H %4.4X ", 0.0f},
    {EVl2Command::Reset, "RESET", "RESET", 5.0f},
    {EVl2Command::Scan, "SCAN", "SCAN -NAME \"%s\" -T %X", 0.0f},
}};

/// A scan's or a connection's time-out T is counted in units of 1.28 s by the link program.
inline constexpr float k_flTimeoutUnitSeconds = 1.28f;

} // namespace pylonradio
