#include "pylonradio/noncemask.h"

#include <array>
#include <cctype>

namespace pylonradio {
namespace {

/// What comes just before a nonce in the lines that the library writes; blanks after the marker
/// are passed over.
constexpr std::array<std::string_view, 4> k_nonceMarkers{
    "-NONCE ",    // a pairing, in decimal
    "_MCU_FOTA ", // a first-generation update, in hexadecimal
    "_BLE_FOTA ",
    "Nonce:", // the summary of a second-generation update, in decimal
};

/// A first-generation command of 20 bytes (40 digits) carries the station's nonce, four bytes
/// at a place that its first bytes name.
struct FirstGenerationNonce_t {
    std::string_view svHead;
    size_t unNonceDigit;
};
constexpr std::array<FirstGenerationNonce_t, 3> k_firstGenerationNonces{{
    {"12000000", 8}, // power on
    {"12020001", 8}, // power down
    {"2001", 4},     // identify
}};
constexpr std::string_view k_svCommandWrite = "WRITE_WO_RESP -H ";
constexpr size_t k_unHandleDigits = 4;
constexpr size_t k_unCommandDigits = 40;
constexpr size_t k_unNonceDigits = 8;

bool IsHexDigit(char ch) {
    return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
}

void MaskAfterMarkers(std::string& sText) {
    for (const std::string_view svMarker : k_nonceMarkers) {
        for (size_t unAt = sText.find(svMarker); unAt != std::string::npos;
             unAt = sText.find(svMarker, unAt + 1)) {
            size_t unDigit = unAt + svMarker.size();
            while (unDigit < sText.size() && sText[unDigit] == ' ')
                ++unDigit;
            for (; unDigit < sText.size() && IsHexDigit(sText[unDigit]); ++unDigit)
                sText[unDigit] = '*';
        }
    }
}

void MaskFirstGenerationCommands(std::string& sText) {
    for (size_t unAt = sText.find(k_svCommandWrite); unAt != std::string::npos;
         unAt = sText.find(k_svCommandWrite, unAt + 1)) {
        const size_t unValue = unAt + k_svCommandWrite.size() + k_unHandleDigits + 1;
        size_t unEnd = unValue;
        while (unEnd < sText.size() && IsHexDigit(sText[unEnd]))
            ++unEnd;
        if (unEnd - unValue != k_unCommandDigits)
            continue;
        const std::string_view svValue = std::string_view(sText).substr(unValue, k_unCommandDigits);
        for (const auto& form : k_firstGenerationNonces) {
            if (svValue.starts_with(form.svHead)) {
                sText.replace(unValue + form.unNonceDigit, k_unNonceDigits, k_unNonceDigits, '*');
                break;
            }
        }
    }
}

} // namespace

std::string MaskNonce(std::string_view svText) {
    std::string sMasked(svText);
    MaskAfterMarkers(sMasked);
    MaskFirstGenerationCommands(sMasked);
    return sMasked;
}

} // namespace pylonradio
