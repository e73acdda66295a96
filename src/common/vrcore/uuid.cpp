/*
 * Makes random UUIDs and converts between their 16 bytes and the dashed text. UuidFromString
 * parses loosely, writes the result back with UuidToString and compares, so the rules of the text
 * form stand in one place. Outputs are assigned only after success.
 */
#include "vrcore/uuid.h"

#include "os/system.h"
#include "vrcore/encoding.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

namespace {

// These are positions in the finished text, so they must ascend: the dash put in at 8 shifts the
// digits that the one at 13 follows.
constexpr std::array<size_t, 4> k_dashPositions = {8, 13, 18, 23};

constexpr size_t k_unVersionByte = 6;
constexpr size_t k_unVariantByte = 8;

} // namespace

bool GenerateUuid(Uuid_t& uuid) {
    Uuid_t random;
    if (!os::FillRandom(random)) {
        LogWithLevel(LogLevel_Error, "[UUID] Failed to generate UUID");
        return false;
    }
    // The version takes the high four bits, so 0xAB becomes 0x4B. The variant takes the top two,
    // so 0xFF becomes 0xBF.
    random[k_unVersionByte] = (random[k_unVersionByte] & 0x0F) | 0x40;
    random[k_unVariantByte] = (random[k_unVariantByte] & 0x3F) | 0x80;
    uuid = random;
    return true;
}

bool UuidFromString(std::string_view svText, Uuid_t& uuid) {
    const std::string sDigits = StringReplaceAll(svText, "-", "");
    Uuid_t parsed{};
    for (size_t i = 0; i < parsed.size() && 2 * i + 1 < sDigits.size(); ++i)
        parsed[i] = HexDigitValue(sDigits[2 * i]) * 16 + HexDigitValue(sDigits[2 * i + 1]);

    // Whatever is wrong with the text, it then differs from what was read.
    if (!StringEqualsIgnoreCase(UuidToString(parsed), svText)) {
        LogWithLevel(LogLevel_Error, "[UUID] Failed to convert string to UUID %i", EINVAL);
        return false;
    }
    uuid = parsed;
    return true;
}

std::string UuidToString(const Uuid_t& uuid) {
    std::string sText = HexEncode(uuid.data(), uuid.size());
    for (const size_t unPosition : k_dashPositions)
        sText.insert(unPosition, 1, '-');
    return sText;
}
