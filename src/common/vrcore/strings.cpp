/*
 * Formats, copies, parses, compares and splits text without depending on the locale for case.
 * Views need not be terminated, so the functions that call the C library for numbers copy them
 * into a string first. Comparisons that ignore case fold both sides with the same ASCII helper,
 * which keeps equality, order and prefix tests in agreement. The copying functions write a
 * terminator whenever the destination has room for one character.
 */
#include "vrcore/strings.h"

#include "vrcore/assert.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char ToLower(char ch) {
    // Bytes outside A to Z pass unchanged, so the bytes of multi-byte UTF-8 characters survive and
    // a text keeps its length.
    return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
}

constexpr char ToUpper(char ch) {
    return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
}

} // namespace

std::string FormatString(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    std::string sText = FormatStringV(pchFormat, args);
    va_end(args);
    return sText;
}

std::string FormatStringV(const char* pchFormat, va_list args) {
    char rchText[4096];
    va_list firstTry;
    // vsnprintf uses up the list it is given, so the first try works on a copy and leaves args for
    // a second pass.
    va_copy(firstTry, args);
    const int nLength = std::vsnprintf(rchText, sizeof(rchText), pchFormat, firstTry);
    va_end(firstTry);

    if (nLength < 0) {
        VR_ASSERT_FAILED("Format string parse failure");
        return {};
    }
    // The length does not count the terminator: 4095 characters still fit the array, while 4096
    // need the second pass.
    if (nLength < std::ssize(rchText))
        return std::string(rchText, nLength);

    std::string sText(nLength, '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    std::vsnprintf(sText.data(), sText.size() + 1, pchFormat, args);
    return sText;
}

int32_t SafeSnprintf(char* pchBuffer, size_t unSize, size_t unMaxCount, const char* pchFormat,
                     ...) {
    if (unSize == 0)
        return -1;

    // One byte is set aside for the terminator. With a size of 8 and a maximum of 20 the room is
    // 7: a text of 7 characters returns 7, and one of 8 is cut and returns -1.
    const size_t unRoom = std::min(unSize - 1, unMaxCount);
    va_list args;
    va_start(args, pchFormat);
    const int nLength = std::vsnprintf(pchBuffer, unRoom + 1, pchFormat, args);
    va_end(args);
    return nLength >= 0 && static_cast<size_t>(nLength) <= unRoom ? nLength : -1;
}

uint32_t CopyStringToBuffer(std::string_view svText, char* pchBuffer, uint32_t unBufferSize) {
    // "abc" needs 4, so a buffer of 3 gets the empty string and not "ab". A null buffer just asks
    // for the size.
    const auto unNeeded = static_cast<uint32_t>(svText.size() + 1);
    if (pchBuffer)
        SafeStrCopy({pchBuffer, unBufferSize}, unBufferSize >= unNeeded ? svText : "");
    return unNeeded;
}

void SafeStrCopy(char* pchDest, size_t unDestSize, const char* pchSource) {
    SafeStrCopy({pchDest, unDestSize}, EmptyIfNull(pchSource));
}

void SafeStrCopy(std::span<char> dest, std::string_view svSource) {
    // copy returns how many characters it copied, which is where the terminator belongs: "hello"
    // into 4 bytes copies 3 and ends at index 3. An empty destination is left untouched.
    if (!dest.empty())
        dest[svSource.copy(dest.data(), dest.size() - 1)] = '\0';
}

std::string_view StringFromBuffer(std::span<const char> buffer) {
    // Without a terminator, find returns the end and the view covers the whole buffer.
    return {buffer.begin(), std::ranges::find(buffer, '\0')};
}

std::string Uint64ToString(uint64_t ulValue) {
    return std::to_string(ulValue);
}

uint64_t StringToUint64(std::string_view svText) {
    return std::strtoull(std::string(svText).c_str(), nullptr, 0);
}

int32_t StringToInt32(std::string_view svText) {
    // Parsed in a wider type and then clamped, so "3000000000" gives 2147483647 and does not wrap
    // to a negative number.
    const long long nValue = std::strtoll(std::string(svText).c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(nValue, INT32_MIN, INT32_MAX));
}

std::optional<double> ParseLeadingDouble(std::string_view svText) {
    svText = TrimString(svText);
    // from_chars accepts neither leading white space nor a plus sign, so both are removed first.
    if (svText.starts_with('+'))
        svText.remove_prefix(1);

    double flValue = 0;
    // Stops at the first character that does not fit, so "1.5x" gives 1.5. A number out of range
    // gives nothing.
    const auto result = std::from_chars(svText.data(), svText.data() + svText.size(), flValue);
    return result.ec == std::errc() ? std::optional(flValue) : std::nullopt;
}

double StringToDouble(std::string_view svText) {
    return ParseLeadingDouble(svText).value_or(0);
}

bool StringEqualsIgnoreCase(std::string_view svA, std::string_view svB) {
    return std::ranges::equal(svA, svB, {}, ToLower, ToLower);
}

int StringCompareIgnoreCase(std::string_view svA, std::string_view svB) {
    const auto [a, b] = std::ranges::mismatch(svA, svB, {}, ToLower, ToLower);
    // The end of a text ranks as -1, below every byte, so "ab" sorts before "abc" and two ended
    // texts give 0. The casts keep bytes above 127 from turning negative and sorting before ASCII.
    const int nA = a == svA.end() ? -1 : static_cast<uint8_t>(ToLower(*a));
    const int nB = b == svB.end() ? -1 : static_cast<uint8_t>(ToLower(*b));
    return nA - nB;
}

bool StringContainsIgnoreCase(std::string_view svText, std::string_view svSearch) {
    const auto equal = [](char a, char b) { return ToLower(a) == ToLower(b); };
    return std::search(svText.begin(), svText.end(), svSearch.begin(), svSearch.end(), equal) !=
           svText.end();
}

bool StringHasPrefix(std::string_view svText, std::string_view svPrefix) {
    return StringEqualsIgnoreCase(svText.substr(0, svPrefix.size()), svPrefix);
}

bool StringHasSuffix(std::string_view svText, std::string_view svSuffix) {
    // The size is tested first because the subtraction would wrap for a text shorter than the
    // suffix.
    return svText.size() >= svSuffix.size() &&
           StringEqualsIgnoreCase(svText.substr(svText.size() - svSuffix.size()), svSuffix);
}

bool StringHasPrefixCaseSensitive(std::string_view svText, std::string_view svPrefix) {
    return svText.starts_with(svPrefix);
}

std::string StringReplaceAll(std::string_view svText, std::string_view svSearch,
                             std::string_view svReplacement) {
    std::string sResult;
    // An empty search string would match forever at the front, so it leaves the text as it is.
    while (!svSearch.empty()) {
        const size_t unFound = svText.find(svSearch);
        if (unFound == std::string_view::npos)
            break;
        sResult.append(svText.substr(0, unFound)).append(svReplacement);
        svText.remove_prefix(unFound + svSearch.size());
    }
    sResult.append(svText);
    return sResult;
}

std::string StringToLower(std::string_view svText) {
    std::string sResult(svText);
    std::ranges::transform(sResult, sResult.begin(), ToLower);
    return sResult;
}

std::string StringToUpper(std::string_view svText) {
    std::string sResult(svText);
    std::ranges::transform(sResult, sResult.begin(), ToUpper);
    return sResult;
}

std::string_view TrimString(std::string_view svText) {
    // When all is white space, the search gives npos and min turns that into the full size. The
    // next line then finds nothing either, and npos + 1 wraps to 0, a valid length.
    svText.remove_prefix(std::min(svText.find_first_not_of(k_svWhiteSpace), svText.size()));
    return svText.substr(0, svText.find_last_not_of(k_svWhiteSpace) + 1);
}

std::vector<std::string> SplitString(std::string_view svText, char chSeparator) {
    std::vector<std::string> pieces;
    if (svText.empty())
        return pieces;

    // The start may equal the size, which yields the empty piece after a final separator: "a,"
    // gives "a" from 0, then "" from 2, and ends at 3.
    for (size_t unStart = 0; unStart <= svText.size();) {
        const size_t unEnd = std::min(svText.find(chSeparator, unStart), svText.size());
        pieces.emplace_back(svText.substr(unStart, unEnd - unStart));
        unStart = unEnd + 1;
    }
    return pieces;
}

std::string JoinStrings(std::span<const std::string> pieces, std::string_view svSeparator) {
    std::string sResult;
    for (const std::string& sPiece : pieces) {
        // Compares addresses, not contents, so a later piece equal to the first still gets its
        // separator.
        if (&sPiece != pieces.data())
            sResult += svSeparator;
        sResult += sPiece;
    }
    return sResult;
}
