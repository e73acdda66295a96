/*
 * Compares dotted three-part version texts by number: ParseVersion splits a text and keeps the
 * leading digits of each part, and IsVersionLower compares the two results.
 */
#include "statuspanel/system/versioncompare.h"

#include "vrcore/strings.h"

#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace {

/// A part without leading digits counts as 0.
uint64_t LeadingNumber(std::string_view svPart) {
    uint64_t ulNumber = 0;
    for (const char ch : svPart) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            break;
        ulNumber = ulNumber * 10 + static_cast<uint64_t>(ch - '0');
    }
    return ulNumber;
}

std::optional<std::array<uint64_t, 3>> ParseVersion(std::string_view svVersion) {
    const std::vector<std::string> parts = SplitString(svVersion, '.');
    if (parts.size() != 3)
        return std::nullopt;
    return std::array{LeadingNumber(parts[0]), LeadingNumber(parts[1]), LeadingNumber(parts[2])};
}

} // namespace

bool IsVersionLower(std::string_view svVersion, std::string_view svOther) {
    const auto version = ParseVersion(svVersion);
    const auto other = ParseVersion(svOther);
    // Arrays compare from the first part on, so {1, 9, 5} is lower than {1, 10, 0}: the second
    // part decides and the third is not looked at.
    return version && other && *version < *other;
}
