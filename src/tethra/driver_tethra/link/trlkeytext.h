#pragma once

#include "tethra/driver_tethra/link/trlpacketformat.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

/// The session's key text in its zeroed 1024-byte buffer: seven '~' placeholders, the mode tag,
/// and in MID0 and AES0 44 base64url characters of 32 random bytes. It is made at run time and
/// never stored; the destructor wipes it.
class TRLKeyText {
public:
    static constexpr size_t k_unBufferSize = 1024;
    static constexpr size_t k_unRandomBytes = 32;

    /// From the random source; none when it fails.
    static std::optional<TRLKeyText> Generate(ETRLTransportMode eMode);
    /// From the given random bytes (ignored in OPEN).
    static TRLKeyText FromRandom(ETRLTransportMode eMode, std::span<const std::byte, 32> random);
    /// From a mode tag and its key, as a connection string carries them ("AES0" + 44 characters).
    static TRLKeyText FromKeyPart(std::string_view svKeyPart);

    TRLKeyText(const TRLKeyText& other) = default;
    TRLKeyText& operator=(const TRLKeyText& other) = default;
    ~TRLKeyText();

    std::span<const char> Buffer() const { return m_buffer; }
    /// 11 in OPEN, 55 otherwise; the terminator not counted.
    size_t Length() const;
    /// The tag and the key, behind the placeholders.
    std::string_view KeyPart() const;

private:
    TRLKeyText() = default;

    std::array<char, k_unBufferSize> m_buffer{};
};
