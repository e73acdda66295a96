#pragma once

#include "gpu/device.h"

#include <gtest/gtest.h>

namespace support {

struct Rgba_t {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    bool operator==(const Rgba_t&) const = default;

    /// No channel differs by more than the tolerance.
    bool IsNear(Rgba_t other, int nTolerance = 1) const;
    gpu::Color_t ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};
std::ostream& operator<<(std::ostream& stream, Rgba_t pixel);

inline constexpr Rgba_t k_black{0, 0, 0, 255};
inline constexpr Rgba_t k_red{255, 0, 0, 255};
inline constexpr Rgba_t k_green{0, 255, 0, 255};
inline constexpr Rgba_t k_blue{0, 0, 255, 255};
inline constexpr Rgba_t k_yellow{255, 255, 0, 255};
inline constexpr Rgba_t k_white{255, 255, 255, 255};

using Pixels = std::vector<Rgba_t>;

/// Pixels as they are stored, the top row first.
struct Picture_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    Pixels pixels;

    Rgba_t At(uint32_t x, uint32_t y) const { return pixels.at(size_t{y} * unWidth + x); }
    testing::AssertionResult IsAll(Rgba_t expected, int nTolerance = 0) const;
    bool SavePng(const std::string& sPath) const;
};

/// Keeps the picture as build/screenshots/NAME.png, for a person to look at; false when it could
/// not be written.
bool SavePicture(const Picture_t& picture, const std::string& sName);

// These go through the immediate context of the resource's device, and wait for it.

/// A subresource of any format with one sample, tightly packed.
std::vector<uint8_t> ReadBytes(gpu::ITexture& texture, uint32_t unSubresource = 0);
std::vector<uint8_t> ReadBytes(gpu::IBuffer& buffer);

/// Of an eight-bit RGBA or BGRA texture.
Picture_t ReadPicture(gpu::ITexture& texture, uint32_t unSubresource = 0);

} // namespace support
