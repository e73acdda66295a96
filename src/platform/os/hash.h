#pragma once

#include <cstdint>
#include <string_view>

namespace os {

/// The 64-bit FNV-1a hash: the same in every process and every version.
constexpr uint64_t HashFnv1a(std::string_view svBytes) {
    uint64_t ulHash = 0xcbf29ce484222325;
    for (const unsigned char ch : svBytes)
        ulHash = (ulHash ^ ch) * 0x100000001b3;
    return ulHash;
}

} // namespace os
