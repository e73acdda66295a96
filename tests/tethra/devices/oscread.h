#pragma once

// Reads Open Sound Control bundles as a receiver of the driver's eye and face output would.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace osctest {

inline uint32_t BigEndian32(const std::byte* pBytes) {
    uint32_t unValue;
    std::memcpy(&unValue, pBytes, sizeof(unValue));
    return __builtin_bswap32(unValue);
}

/// Padded to 4 bytes, with at least one terminating zero.
inline size_t PaddedText(size_t unLength) {
    return (unLength + 4) & ~size_t(3);
}

/// The bits of the first 32-bit argument of the first message with this address; none when
/// absent.
inline std::optional<uint32_t> ArgumentBitsIn(std::span<const std::byte> bundle,
                                              std::string_view svAddress) {
    constexpr size_t k_unHead = 16; // "#bundle", then the time tag
    size_t unAt = k_unHead;
    while (unAt + 4 <= bundle.size()) {
        const size_t unSize = BigEndian32(bundle.data() + unAt);
        const size_t unStart = unAt + 4;
        if (unStart + unSize > bundle.size())
            return std::nullopt;
        const std::string_view svMessage(reinterpret_cast<const char*>(bundle.data() + unStart),
                                         unSize);
        const std::string_view svThis = svMessage.substr(0, svMessage.find('\0'));
        if (svThis == svAddress) {
            const size_t unTags = PaddedText(svThis.size());
            const size_t unTagsEnd = svMessage.find('\0', unTags);
            const size_t unArgument = unTags + PaddedText(unTagsEnd - unTags);
            if (unArgument + 4 > unSize)
                return std::nullopt;
            return BigEndian32(bundle.data() + unStart + unArgument);
        }
        unAt = unStart + unSize;
    }
    return std::nullopt;
}

/// The first argument, as a float (",f"), of the first message with this address.
inline std::optional<float> FloatIn(std::span<const std::byte> bundle, std::string_view svAddress) {
    const std::optional<uint32_t> unBits = ArgumentBitsIn(bundle, svAddress);
    return unBits ? std::optional(std::bit_cast<float>(*unBits)) : std::nullopt;
}

/// The first argument, as an integer (",i"), of the first message with this address.
inline std::optional<int32_t> IntIn(std::span<const std::byte> bundle, std::string_view svAddress) {
    const std::optional<uint32_t> unBits = ArgumentBitsIn(bundle, svAddress);
    return unBits ? std::optional(static_cast<int32_t>(*unBits)) : std::nullopt;
}

} // namespace osctest
