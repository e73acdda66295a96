/*
 * Picks tagged text lines apart with regular expressions and looks up GATT attributes in lists of
 * records. A received buffer is first cut to its text; Search then tests a line for a pattern's
 * literal before it runs the regex, and FindGroup hands out a single group as a string for the
 * callers to turn into a number. The patterns are the only state here, built once and constant
 * after that. Failure is told by an empty optional, false or an error code, and the out-parameters
 * are then left as they were.
 */
#include "pylonradio/vl2lines.h"

#include "pylonradio/gattattributerecord.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/stationattributes.h"
#include "pylonradio/protocol/vl2protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pylonradio::vl2 {

// The pattern is a function's static, so it is compiled at the first call, by one thread even if
// several arrive together, and each later call returns the same object.
#define LUMETRA_VL2_PATTERN(function, text, literal, begins)                                       \
    const Pattern_t& function() {                                                                  \
        static const Pattern_t s_pattern{                                                          \
            std::regex(text, std::regex::ECMAScript | std::regex::optimize), literal, begins};     \
        return s_pattern;                                                                          \
    }

LUMETRA_VL2_PATTERN(TagPattern, "^(::FSX::)([0-9A-F]{4})", "::FSX::", true)
LUMETRA_VL2_PATTERN(ReturnCodePattern, "^(::FSX::)([0-9A-F]{4})\\s(RET:)([0-9A-F]{2})",
                    "RET:", false)
LUMETRA_VL2_PATTERN(Uuid16Pattern, "(UUID16:)([0-9A-F]{4})", "UUID16:", true)
LUMETRA_VL2_PATTERN(Uuid128Pattern, "(UUID128:)([0-9A-F]{32})", "UUID128:", true)
LUMETRA_VL2_PATTERN(HandleRangePattern, "(HANDLE:)([0-9A-F]{4})(-)([0-9A-F]{4})", "HANDLE:", true)
LUMETRA_VL2_PATTERN(HandlePattern, "(HANDLE:)([0-9A-F]{4})", "HANDLE:", true)
LUMETRA_VL2_PATTERN(ValuePattern, "(::FSX::)([0-9A-F]{4})\\s([0-9A-F]*)", "::FSX::", true)
LUMETRA_VL2_PATTERN(NotificationValuePattern, "(HANDLE:)([0-9A-F]{4})\\s([0-9A-F]*)",
                    "HANDLE:", true)
LUMETRA_VL2_PATTERN(VersionPattern, "([0-9X]*)(.)([0-9X]*)(.)([0-9X]*)", "", false)
LUMETRA_VL2_PATTERN(FirmwareRevisionPattern, k_pchFirmwareRevisionPattern, "B:", false)
LUMETRA_VL2_PATTERN(ScanAddressPattern, "(ADDR:)([0-9A-F]{12})", "ADDR:", true)
LUMETRA_VL2_PATTERN(ScanNamePattern, "(NAME:)(\"(.*?)\")", "NAME:", true)
LUMETRA_VL2_PATTERN(ScanRssiPattern, "(RSSI:)(-?[0-9]{0,3})", "RSSI:", true)
LUMETRA_VL2_PATTERN(ScanManufacturerPattern, "(MFG:)(\"(.*?)\")", "MFG:", true)

#undef LUMETRA_VL2_PATTERN

bool Search(const std::string& sLine, std::smatch& match, const Pattern_t& pattern) {
    // A line without the literal cannot match, so it leaves here without any regex work.
    size_t unAt = sLine.find(pattern.svLiteral);
    if (unAt == std::string::npos)
        return false;
    // The literal stands somewhere inside such a match, as RET: does after the tag, so its place
    // does not tell where the match begins and the whole line is searched.
    if (!pattern.bLiteralBegins)
        return std::regex_search(sLine, match, pattern.regex);
    // The leftmost match begins at one of the literal's places: try each in turn, there only.
    for (; unAt != std::string::npos; unAt = sLine.find(pattern.svLiteral, unAt + 1)) {
        // match_continuous pins the match to this place. match_prev_avail says that a character
        // stands before it, so ^ does not take the middle of a line for its start: in
        // "x::FSX::00A1" the literal is found at 1, yet TagPattern fails.
        const auto flags = std::regex_constants::match_continuous |
                           (unAt > 0 ? std::regex_constants::match_prev_avail
                                     : std::regex_constants::match_default);
        // In "HANDLE:1 HANDLE:0012" the try at 0 fails for want of four digits and the one at 9
        // matches. The groups point into sLine, which must outlive match, and their positions
        // count from unAt.
        if (std::regex_search(sLine.begin() + static_cast<std::ptrdiff_t>(unAt), sLine.end(), match,
                              pattern.regex, flags))
            return true;
    }
    return false;
}

// Returns a copy, so the text stays valid after the match is gone. A group that took no part in
// the match gives an empty text, not nothing.
std::optional<std::string> FindGroup(const std::string& sLine, const Pattern_t& pattern,
                                     size_t unGroup) {
    std::smatch match;
    if (!Search(sLine, match, pattern))
        return std::nullopt;
    return match[unGroup].str();
}

std::optional<uint16_t> FindTag(const std::string& sLine) {
    const auto digits = FindGroup(sLine, TagPattern(), 2);
    if (!digits)
        return std::nullopt;
    // The pattern lets through exactly four hexadecimal digits, so the value fits 16 bits: "00A1"
    // gives 161.
    return static_cast<uint16_t>(std::strtoul(digits->c_str(), nullptr, 16));
}

std::vector<uint8_t> HexToBytes(const std::string& sDigits) {
    std::vector<uint8_t> bytes;
    if (sDigits.size() <= 1)
        return bytes;
    for (size_t unAt = 0; unAt < sDigits.size(); unAt += 2) {
        // substr stops at the end of the text, so an odd last digit is read alone: "0A1" gives
        // 0x0A and 0x01.
        const std::string sPair = sDigits.substr(unAt, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtoul(sPair.c_str(), nullptr, 16)));
    }
    return bytes;
}

const char* CommandFormat(EVl2Command eCommand, size_t unVariant) {
    for (const auto& entry : k_vl2CommandFormats) {
        // The count goes down only at entries of the wanted command, since && skips it for others.
        // With unVariant 1 the first such entry is passed over and the second returned, so the
        // order of a command's entries in the table is what numbers its forms.
        if (entry.eCommand == eCommand && unVariant-- == 0)
            return entry.pchFormat;
    }
    return "";
}

LinkTimeout_t MakeLinkTimeout(int nTimeoutInSeconds) {
    // 0.78125 is 1 / 1.28 exactly in binary, so whole numbers of units stay whole (32 s is 25).
    constexpr float k_flUnitsPerSecond = 0.78125f;
    // Rounded up, so that the link gets no less time than was asked for: 10 s is 7.8125 units and
    // becomes 8. Negative times are raised to 0 first, as a negative float has no defined
    // conversion to unsigned.
    const auto unUnits = static_cast<unsigned>(
        std::ceil(static_cast<float>(std::max(nTimeoutInSeconds, 0)) * k_flUnitsPerSecond));
    // The wait is worked out from the rounded units, with a second added, so it outlasts the
    // time-out itself.
    return {unUnits, static_cast<float>(unUnits) * k_flTimeoutUnitSeconds + 1.0f};
}

std::string TrimReceived(const char* pchBytes, size_t unSize) {
    // The buffer need not end in a zero byte: strnlen stops at unSize.
    std::string sLine(pchBytes, strnlen(pchBytes, unSize));
    if (const size_t unRaw = sLine.find(k_svRawMarker); unRaw != std::string::npos)
        sLine.resize(unRaw);
    return sLine;
}

} // namespace pylonradio::vl2

namespace pylonradio {
namespace {

/// The value of the leading decimal digits; 0 without any.
int LeadingDecimal(const std::string& sText) {
    // Reading stops at the first character that is no digit, so "12X" gives 12 and "X" gives 0.
    return static_cast<int>(std::strtol(sText.c_str(), nullptr, 10));
}

// The first record that matches wins, and letter case does not count. The pointer given back leads
// into records, so it holds only while that vector is left unchanged.
int32_t FindByUuid128(const std::string& sUuid, const std::vector<GattAttributeRecord>& records,
                      const GattAttributeRecord** ppFound) {
    // Refused before the search, or it would match a record whose own uuid128 is empty.
    if (sUuid.empty())
        return DezeDozuError_InvalidArgument;
    for (const auto& record : records) {
        if (strcasecmp(record.uuid128.c_str(), sUuid.c_str()) == 0) {
            *ppFound = &record;
            return DezeDozuError_Success;
        }
    }
    return DezeDozuError_NotFound;
}

} // namespace

// "::FSX::0001 RET:1F" gives 31. True means that a code was found, whatever its value, so callers
// still have to look at *pCode.
bool VL2_ParseReturnCode(const std::string& sLine, int* pCode) {
    const auto digits = vl2::FindGroup(sLine, vl2::ReturnCodePattern(), 4);
    if (!digits)
        return false;
    *pCode = static_cast<int>(std::strtol(digits->c_str(), nullptr, 16));
    return true;
}

int ParseVersionNumber(const std::string& sText) {
    std::smatch match;
    if (!vl2::Search(sText, match, vl2::VersionPattern()))
        return 0;
    // "1.2.3" gives 1 * 256 + 2 = 258; the third number is matched but not used. Results compare
    // in version order as long as the second number stays below 256.
    return LeadingDecimal(match[1].str()) * 256 + LeadingDecimal(match[3].str());
}

int32_t FindCharacteristicByUuid128(const std::string& sUuid,
                                    const std::vector<GattAttributeRecord>& records,
                                    uint16_t* pHandle) {
    const GattAttributeRecord* pFound = nullptr;
    const int32_t nResult = FindByUuid128(sUuid, records, &pFound);
    // pFound is set only on success, so it also tells whether there is a handle to write.
    if (pFound)
        *pHandle = pFound->handle;
    return nResult;
}

int32_t FindServiceByUuid128(const std::string& sUuid,
                             const std::vector<GattAttributeRecord>& records, uint16_t* pFirst,
                             uint16_t* pLast) {
    const GattAttributeRecord* pFound = nullptr;
    const int32_t nResult = FindByUuid128(sUuid, records, &pFound);
    if (pFound) {
        *pFirst = pFound->handle;
        *pLast = pFound->endHandle;
    }
    return nResult;
}

int32_t FindAttributeByUuid16(uint16_t unUuid, const std::vector<GattAttributeRecord>& records,
                              uint16_t* pHandle) {
    // Zero is turned away as an argument, so it cannot match a record whose uuid16 is 0.
    if (unUuid == 0)
        return DezeDozuError_InvalidArgument;
    for (const auto& record : records) {
        if (record.uuid16 == unUuid) {
            *pHandle = record.handle;
            return DezeDozuError_Success;
        }
    }
    return DezeDozuError_NotFound;
}

} // namespace pylonradio
