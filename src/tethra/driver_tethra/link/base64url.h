#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The URL-safe base64 alphabet (letters, digits, '-' and '_') with '=' padding, in which the
// session's key text carries its 32 random bytes.

/// Stops at the first '=' or at any character outside the alphabet. A last group of two or three
/// characters gives one or two bytes. Writes a zero byte after the output. Returns the byte
/// count, or -1 when the output lacks room (three bytes more than the result, for a group and the
/// terminator).
int Base64UrlDecode(std::string_view svText, std::span<std::byte> output);

/// Pads the last group with '=' and ends the text with a zero byte. Returns the character count,
/// or -1 when the output lacks room (two characters more than the text).
int Base64UrlEncode(std::span<const std::byte> bytes, std::span<char> output);
