#include "pylonradio/noncemask.h"

#include <array>
#include <cctype>

namespace pylonradio {
namespace {

/// What comes just before a nonce in the lines that the library writes.
constexpr std::array<std::string_view, 4> k_nonceMarkers{
    "-NONCE ",    // a pairing, in decimal
    "Nonce:    ", // the heading of a second-generation update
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
