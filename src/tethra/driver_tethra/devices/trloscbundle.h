#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

/// An Open Sound Control bundle in a fixed buffer: "#bundle", a zero time tag, then messages,
/// each behind its big-endian size. Nothing is allocated.
class TRLOscBundle {
public:
    static constexpr size_t k_unCapacity = 16384;
    static constexpr int k_nOk = 0;
    static constexpr int k_nBadMessage = -3; ///< an address without '/' or an unknown tag
    static constexpr int k_nFull = -4;

    /// One argument: 'f' takes a double (sent as a float), 'i' 'c' 'r' an integer, 's' text,
    /// 'b' bytes; 'T' 'F' 'N' 'I' take none.
    using Argument_t = std::variant<double, int32_t, std::string_view, std::span<const std::byte>>;

    TRLOscBundle();

    /// Appends one message whole or not at all; once the bundle was full nothing more is appended.
    int AddMessage(std::string_view svAddress, std::string_view svTags,
                   std::initializer_list<Argument_t> arguments);
    int AddFloat(std::string_view svAddress, double flValue) {
        return AddMessage(svAddress, ",f", {flValue});
    }
    int AddInt(std::string_view svAddress, int32_t nValue) {
        return AddMessage(svAddress, ",i", {nValue});
    }

    /// The bundle as sent; empty when no message was written.
    std::span<const std::byte> Datagram() const;

private:
    bool Put32(uint32_t unValue);
    bool PutPadded(std::span<const std::byte> bytes);
    bool PutText(std::string_view svText);
    int PutArgument(char chTag, const Argument_t* pArgument);

    std::array<std::byte, k_unCapacity> m_buffer;
    size_t m_unPosition = 0;
    size_t m_unHeaderSize = 0;
    /// Full once: every later message fails, those before it are still sent.
    bool m_bFailed = false;
};
