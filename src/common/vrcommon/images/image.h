#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// Eight-bit RGBA pixels, the top row first, without gaps.
struct Image_t {
    static constexpr uint32_t k_unPixelSize = 4;
    /// Larger images are refused before any memory is set aside for them.
    static constexpr uint32_t k_unMaxSide = 16384;

    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    std::vector<uint8_t> pixels;
    uint32_t unFileChannels = 4; ///< How many the file had.

    uint8_t* Pixel(uint32_t x, uint32_t y) { return &pixels[Offset(x, y)]; }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return &pixels[Offset(x, y)]; }
    size_t Offset(uint32_t x, uint32_t y) const {
        return (size_t{y} * unWidth + x) * k_unPixelSize;
    }
};

/// PNG, JPEG, BMP, TGA or GIF. The bytes may come from anywhere.
std::optional<Image_t> DecodeImage(std::span<const uint8_t> file, std::string* psError = nullptr);
std::optional<Image_t> ReadImageFile(const std::string& sPath, std::string* psError = nullptr);

/// Scales the colours by alpha, taking their squares for linear light.
void PremultiplyAlpha(Image_t& image);

/// The next mip level, by a 2 x 2 box over the colours' squares.
Image_t HalveImage(const Image_t& image);

/// The image as BC3 blocks, or as BC1 blocks without its alpha.
std::vector<uint8_t> CompressMipLevelBlocks(const Image_t& image, bool bAlpha);

/// The reverse. Nothing if the blocks are too few for that size.
std::optional<Image_t> DecompressBlocks(std::span<const uint8_t> blocks, uint32_t unWidth,
                                        uint32_t unHeight, bool bAlpha);
