#include "pylonradio/noncemask.h"

#include <array>
#include <cctype>

namespace pylonradio {
namespace {

/// What comes just before a nonce in the lines that the library writes.
constexpr std::array<std::string_view, 3> k_nonceMarkers{
    "-NONCE ",    // a pairing, in decimal
    "_MCU_FOTA ", // a first-generation update, in hexadecimal
    "_BLE_FOTA ",
};

} // namespace

std::string MaskNonce(std::string_view svText) {
    std::string sMasked(svText);
    for (const std::string_view svMarker : k_nonceMarkers) {
        for (size_t unAt = sMasked.find(svMarker); unAt != std::string::npos;
             unAt = sMasked.find(svMarker, unAt + 1)) {
            for (size_t unDigit = unAt + svMarker.size();
                 unDigit < sMasked.size() &&
                 std::isxdigit(static_cast<unsigned char>(sMasked[unDigit]));
                 ++unDigit)
                sMasked[unDigit] = '*';
        }
    }
    return sMasked;
}

} // namespace pylonradio
