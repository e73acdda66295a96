#pragma once

// The nonces that authorise an update or a pairing are secrets: the lines that carry them are
// logged, and logs are attached to reports, with the digits replaced.

#include <string>
#include <string_view>

namespace pylonradio {

/// The text with the digits of each nonce in it replaced by '*': after a pairing's, an update's
/// or an update summary's marker, and inside a first-generation command's bytes.
std::string MaskNonce(std::string_view svText);

} // namespace pylonradio
