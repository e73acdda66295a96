#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
