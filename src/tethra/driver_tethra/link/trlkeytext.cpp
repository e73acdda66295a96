/*
 * Builds the session's key text in a fixed, zero-filled buffer and reads it back. Generate draws
 * random bytes and hands them to FromRandom, while FromKeyPart rebuilds the same layout from a tag
 * and key that already exist. No length is stored: Length finds the first zero byte, so each
 * builder must leave one behind its text.
 */
#include "tethra/driver_tethra/link/trlkeytext.h"

#include "tethra/driver_tethra/link/base64url.h"
#include "tethra/driver_tethra/link/trlcrypt.h"

#include "vrcore/log.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {
constexpr size_t k_unPlaceholders = 7;
}

std::optional<TRLKeyText> TRLKeyText::Generate(ETRLTransportMode eMode) {
    std::array<std::byte, k_unRandomBytes> random{};
    if (eMode != TRLTransportMode_Open && !TRLCrypt::GenerateRandom(random)) {
        LogWithLevel(LogLevel_Fatal, "Error: Failed to generate crypt random data.");
        return std::nullopt;
    }
    TRLKeyText text = FromRandom(eMode, random);
    // The text now carries the key in encoded form; the raw bytes are wiped with a call that the
    // optimizer may not drop.
    OPENSSL_cleanse(random.data(), random.size());
    return text;
}

TRLKeyText TRLKeyText::FromRandom(ETRLTransportMode eMode, std::span<const std::byte, 32> random) {
    TRLKeyText text;
    std::memset(text.m_buffer.data(), '~', k_unPlaceholders);
    // An unknown mode builds the MID0 form.
    const char* pchTag = eMode == TRLTransportMode_Open   ? "OPEN"
                         : eMode == TRLTransportMode_Aes0 ? "AES0"
                                                          : "MID0";
    std::memcpy(text.m_buffer.data() + k_unPlaceholders, pchTag, 4);
    if (eMode != TRLTransportMode_Open)
        Base64UrlEncode(random, std::span(text.m_buffer).subspan(k_unPlaceholders + 4));
    return text;
}

TRLKeyText TRLKeyText::FromKeyPart(std::string_view svKeyPart) {
    TRLKeyText text;
    std::memset(text.m_buffer.data(), '~', k_unPlaceholders);
    // At most 1024 - 7 - 1 = 1016 characters are taken, which keeps the last byte zero; a longer
    // key part is cut.
    const size_t unCopied = std::min(svKeyPart.size(), k_unBufferSize - k_unPlaceholders - 1);
    std::memcpy(text.m_buffer.data() + k_unPlaceholders, svKeyPart.data(), unCopied);
    return text;
}

TRLKeyText::~TRLKeyText() {
    OPENSSL_cleanse(m_buffer.data(), m_buffer.size());
}

size_t TRLKeyText::Length() const {
    return strnlen(m_buffer.data(), m_buffer.size());
}

std::string_view TRLKeyText::KeyPart() const {
    // substr throws when the text is shorter than its start position, but both builders write the
    // seven placeholders first. The view points into this object and must not outlive it.
    return std::string_view(m_buffer.data(), Length()).substr(k_unPlaceholders);
}
