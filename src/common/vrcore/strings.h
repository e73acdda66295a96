#pragma once

#include "vrcore/log.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// All text is UTF-8. "Case" means ASCII case, whatever the locale of the program.

std::string FormatString(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
std::string FormatStringV(const char* pchFormat, va_list args) VR_PRINTF_FORMAT(1, 0);

/// Prints at most unMaxCount characters and always terminates. Returns the number of characters, or
/// -1 when the text was cut.
int32_t SafeSnprintf(char* pchBuffer, size_t unSize, size_t unMaxCount, const char* pchFormat, ...)
    VR_PRINTF_FORMAT(4, 5);

/// Returns the size that the text needs, with its terminator. A buffer that is too small gets the
/// empty string.
uint32_t CopyStringToBuffer(std::string_view svText, char* pchBuffer, uint32_t unBufferSize);

/// Copies as much as fits and always terminates. A null source is the empty string.
void SafeStrCopy(char* pchDest, size_t unDestSize, const char* pchSource);
void SafeStrCopy(std::span<char> dest, std::string_view svSource);

/// The text in a fixed-size field that may lack its terminator, as one that another process wrote.
std::string_view StringFromBuffer(std::span<const char> buffer);

/// For text from a published interface, where null counts as empty.
inline const char* EmptyIfNull(const char* pchText) {
    return pchText ? pchText : "";
}

std::string Uint64ToString(uint64_t ulValue);

/// Reads decimal, "0x" hexadecimal or "0" octal digits as far as they go; 0 when there are none.
uint64_t StringToUint64(std::string_view svText);

/// Reads a signed decimal number as far as it goes; 0 when there is none.
int32_t StringToInt32(std::string_view svText);

/// Reads a number with a decimal point as far as it goes, in any locale; 0 when there is none.
double StringToDouble(std::string_view svText);

/// The same, but tells when there is no number.
std::optional<double> ParseLeadingDouble(std::string_view svText);

bool StringEqualsIgnoreCase(std::string_view svA, std::string_view svB);
int StringCompareIgnoreCase(std::string_view svA, std::string_view svB);
bool StringContainsIgnoreCase(std::string_view svText, std::string_view svSearch);

/// Orders the keys of a map or set without regard to case.
struct LessIgnoreCase_t {
    using is_transparent = void;
    bool operator()(std::string_view svA, std::string_view svB) const {
        return StringCompareIgnoreCase(svA, svB) < 0;
    }
};

/// These two ignore case.
bool StringHasPrefix(std::string_view svText, std::string_view svPrefix);
bool StringHasSuffix(std::string_view svText, std::string_view svSuffix);
bool StringHasPrefixCaseSensitive(std::string_view svText, std::string_view svPrefix);

/// A replacement is never searched again.
std::string StringReplaceAll(std::string_view svText, std::string_view svSearch,
                             std::string_view svReplacement);
std::string StringToLower(std::string_view svText);
std::string StringToUpper(std::string_view svText);

inline constexpr std::string_view k_svWhiteSpace = " \t\n\v\f\r";

/// Without the white space at both ends.
std::string_view TrimString(std::string_view svText);

/// Keeps empty pieces, also a last one. The empty string has no pieces.
std::vector<std::string> SplitString(std::string_view svText, char chSeparator);
std::string JoinStrings(std::span<const std::string> pieces, std::string_view svSeparator);

/// A wide string holds one code point per character. Null or ill-formed text gives the empty
/// string.
std::string WideToUTF8(std::wstring_view svText);
std::string WideToUTF8(const wchar_t* pwchText);
std::wstring UTF8ToWide(std::string_view svText);

/// Replaces each byte that starts no well-formed sequence by "?". True when there was none.
bool RepairUTF8(const char* pchBegin, const char* pchEnd, std::string* psOutput);
