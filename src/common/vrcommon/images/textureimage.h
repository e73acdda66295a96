#pragma once

#include "gpu/format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// The content of a texture as a device takes it.
struct TextureImage_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    gpu::EFormat eFormat = gpu::EFormat::Unknown;
    std::vector<std::vector<uint8_t>> mipLevels; ///< The largest first, each without gaps.
};

/// Reads a DDS file that holds a flat texture in a block-compressed or 32-bit colour format.
/// Of an array it takes the first element. The bytes may come from anywhere.
std::optional<TextureImage_t> DecodeDds(std::span<const uint8_t> file);
