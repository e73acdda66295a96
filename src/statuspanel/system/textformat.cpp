#include "statuspanel/system/textformat.h"

#include "vrcore/paths.h"

std::string HexString16(const std::array<uint8_t, 16>& bytes) {
    static constexpr char k_rchDigits[] = "0123456789abcdef";
    std::string sText;
    sText.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        sText += k_rchDigits[byte >> 4];
        sText += k_rchDigits[byte & 0xF];
    }
    return sText;
}

std::string JoinPath5(std::string_view svA, std::string_view svB, std::string_view svC,
                      std::string_view svD, std::string_view svE, char chSeparator) {
    return JoinPath(JoinPath4(svA, svB, svC, svD, chSeparator), svE, chSeparator);
}
