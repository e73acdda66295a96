#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// MD5 (RFC 1321), for keys and file formats that are defined by it. It is no protection.

using MD5Digest_t = std::array<uint8_t, 16>;

struct MD5Context_t {
    std::array<uint32_t, 4> state;
    uint64_t ulBitCount;
    std::array<uint8_t, 64> block;
};

void MD5Init(MD5Context_t& context);
void MD5Update(MD5Context_t& context, const void* pData, size_t unLength);

/// Leaves the context zeroed.
void MD5Final(MD5Digest_t& digest, MD5Context_t& context);

MD5Digest_t MD5Digest(const void* pData, size_t unLength);

/// A key for a cache: the first eight bytes of the digest of these values, one after the other.
/// Their padding counts, so pass records that have none, or their fields.
template <class... T>
requires(std::is_trivially_copyable_v<T>&&...) uint64_t MD5Key(const T&... values) {
    MD5Context_t context;
    MD5Init(context);
    (MD5Update(context, &values, sizeof(values)), ...);
    MD5Digest_t digest;
    MD5Final(digest, context);

    uint64_t ulKey;
    std::memcpy(&ulKey, digest.data(), sizeof(ulKey));
    return ulKey;
}
