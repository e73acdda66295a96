/*
 * Pairs a width with a height, zero by default, and compares sizes without rotating them.
 */
#pragma once

#include <cstdint>

struct TextureSize_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    bool FitsIn(const TextureSize_t& other) const {
        return unWidth <= other.unWidth && unHeight <= other.unHeight;
    }
    bool operator==(const TextureSize_t&) const = default;
};
