/*
 * Unpacks BC1 or BC3 blocks into RGBA pixels. DecompressBlocks checks once that there are enough
 * bytes, then walks the image in 4 x 4 tiles while Take moves the span forward block by block.
 * Colours are decoded first and write an alpha of their own, which DecodeAlpha then replaces for
 * BC3. The block structs are filled straight from the bytes, so their size and field order are
 * part of the format.
 */
#include "vrcommon/images/image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t k_unBlockSide = 4;

using Rgba = std::array<uint8_t, Image_t::k_unPixelSize>;
using BlockPixels = std::array<Rgba, k_unBlockSide * k_unBlockSide>;

struct ColorBlock_t {
    uint16_t usFirst; ///< Five bits of red, six of green, five of blue.
    uint16_t usSecond;
    uint32_t unIndices; ///< Two bits a pixel.
};

struct AlphaBlock_t {
    uint64_t ulFirst : 8;
    uint64_t ulSecond : 8;
    uint64_t ulIndices : 48; ///< Three bits a pixel.
};

template <class TBlock>
TBlock Take(std::span<const uint8_t>& bytes) {
    // Copying avoids any demand on the alignment of the input. The caller must have made sure that
    // enough bytes are left.
    TBlock block;
    std::memcpy(&block, bytes.data(), sizeof(block));
    bytes = bytes.subspan(sizeof(block));
    return block;
}

// Adding half the divisor rounds to the nearest value: Mix(0, 255, 16, 31) is (4080 + 15) / 31 =
// 132.
uint8_t Mix(uint32_t unFrom, uint32_t unTo, uint32_t unStep, uint32_t unSteps) {
    return (unFrom * (unSteps - unStep) + unTo * unStep + unSteps / 2) / unSteps;
}

Rgba Expand(uint16_t usColor) {
    return {Mix(0, 255, usColor >> 11, 31), Mix(0, 255, usColor >> 5 & 63, 63),
            Mix(0, 255, usColor & 31, 31), 255};
}

/// Alone, a block whose colours are not in falling order has three of them and a transparent one.
BlockPixels DecodeColors(const ColorBlock_t& block, bool bAlone) {
    // The entries not named here start as zeros, so with two steps the fourth stays transparent
    // black.
    std::array<Rgba, 4> palette{Expand(block.usFirst), Expand(block.usSecond)};
    const uint32_t unSteps = !bAlone || block.usFirst > block.usSecond ? 3 : 2;
    // With three steps, entries 2 and 3 lie at one and two thirds: between 0 and 255 they are 85
    // and 170. With two, entry 2 is the midpoint. Alpha is mixed as well, but stays 255 between
    // two opaque ends.
    for (uint32_t unStep = 1; unStep < unSteps; ++unStep)
        std::ranges::transform(palette[0], palette[1], palette[unStep + 1].begin(),
                               [&](uint8_t a, uint8_t b) { return Mix(a, b, unStep, unSteps); });
    BlockPixels pixels;
    // The lowest bits belong to the top left pixel, and pixel 5 uses bits 10 and 11.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = palette[block.unIndices >> 2 * i & 3];
    return pixels;
}

void DecodeAlpha(const AlphaBlock_t& block, BlockPixels& pixels) {
    std::array<uint8_t, 8> palette{
        uint8_t(block.ulFirst), uint8_t(block.ulSecond), 0, 0, 0, 0, 0, 255};
    // Seven steps fill entries 2 to 7 and overwrite the preset 255. Five fill only 2 to 5, so 6
    // stays 0 and 7 stays 255; ends of 0 and 255 then give 51, 102, 153 and 204 between them.
    const uint32_t unSteps = block.ulFirst > block.ulSecond ? 7 : 5;
    for (uint32_t unStep = 1; unStep < unSteps; ++unStep)
        palette[unStep + 1] = Mix(palette[0], palette[1], unStep, unSteps);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i].back() = palette[uint64_t{block.ulIndices} >> 3 * i & 7];
}

} // namespace

std::optional<Image_t> DecompressBlocks(std::span<const uint8_t> blocks, uint32_t unWidth,
                                        uint32_t unHeight, bool bAlpha) {
    const auto countBlocks = [](size_t unSide) {
        return (unSide + k_unBlockSide - 1) / k_unBlockSide;
    };
    const size_t unBlockSize = sizeof(ColorBlock_t) + (bAlpha ? sizeof(AlphaBlock_t) : 0);
    // Dividing the byte count, instead of multiplying the number of blocks, keeps huge sizes from
    // overflowing the comparison.
    if (blocks.size() / unBlockSize < countBlocks(unWidth) * countBlocks(unHeight))
        return std::nullopt;

    Image_t image{unWidth, unHeight,
                  std::vector<uint8_t>(size_t{unWidth} * unHeight * Image_t::k_unPixelSize)};
    for (uint32_t unTop = 0; unTop < unHeight; unTop += k_unBlockSide) {
        for (uint32_t unLeft = 0; unLeft < unWidth; unLeft += k_unBlockSide) {
            // In BC3 the alpha half comes before the colour half, so the two must be taken in this
            // order.
            const AlphaBlock_t alpha = bAlpha ? Take<AlphaBlock_t>(blocks) : AlphaBlock_t{};
            BlockPixels pixels = DecodeColors(Take<ColorBlock_t>(blocks), !bAlpha);
            if (bAlpha)
                DecodeAlpha(alpha, pixels);
            // Blocks at the right and bottom edges are cut to the image: with a width of 6, the
            // second block in a row gives only two pixels per line.
            for (uint32_t y = 0; y < std::min(k_unBlockSide, unHeight - unTop); ++y)
                std::memcpy(image.Pixel(unLeft, unTop + y), &pixels[y * k_unBlockSide],
                            std::min(k_unBlockSide, unWidth - unLeft) * sizeof(Rgba));
        }
    }
    return image;
}
