/*
 * Decodes image files through stb_image into tightly packed RGBA and prepares them as textures:
 * premultiplying, halving for mip levels and compressing into blocks with stb_dxt. Colours are
 * treated as square roots of light wherever they are scaled or averaged, while alpha is linear.
 * Reads beyond the right or bottom edge repeat the last pixel, so odd sizes need no special case.
 */
#include "vrcommon/images/image.h"

#include "vrcore/files.h"

#include <stb_dxt.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t k_unAlpha = 3;
constexpr uint32_t k_unBlockSide = 4;

// Returns nullopt so that a caller can report and leave in one statement; a null reason gets a
// general text.
std::nullopt_t Fail(std::string* psError, const char* pchReason) {
    if (psError)
        *psError = pchReason ? pchReason : "corrupt image";
    return std::nullopt;
}

/// The nearest pixel inside the image.
const uint8_t* ClampedPixel(const Image_t& image, uint32_t x, uint32_t y) {
    // The image must have at least one pixel, since 0 - 1 would wrap to a huge coordinate.
    return image.Pixel(std::min(x, image.unWidth - 1), std::min(y, image.unHeight - 1));
}

// Colours are averaged as squares: two pixels of 0 and two of 255 give 180, where a plain mean
// would give 128. Alpha takes the plain mean, with 2 added to round it.
void AverageFourPixels(const Image_t& image, uint32_t x, uint32_t y, uint8_t* pResult) {
    uint32_t sums[Image_t::k_unPixelSize] = {};
    for (uint32_t unCorner = 0; unCorner < 4; ++unCorner) {
        const uint8_t* pPixel = ClampedPixel(image, x + unCorner % 2, y + unCorner / 2);
        for (uint32_t unColor = 0; unColor < k_unAlpha; ++unColor)
            sums[unColor] += pPixel[unColor] * pPixel[unColor];
        sums[k_unAlpha] += pPixel[k_unAlpha];
    }
    for (uint32_t unColor = 0; unColor < k_unAlpha; ++unColor)
        pResult[unColor] = static_cast<uint8_t>(std::sqrt(sums[unColor] * 0.25f) + 0.5f);
    pResult[k_unAlpha] = static_cast<uint8_t>((sums[k_unAlpha] + 2) / 4);
}

} // namespace

std::optional<Image_t> DecodeImage(std::span<const uint8_t> file, std::string* psError) {
    // stb_image takes the length as an int, so anything longer is refused before the cast.
    if (file.empty() || file.size() > INT_MAX)
        return Fail(psError, "can't read the file");

    const int nFileSize = static_cast<int>(file.size());
    int nWidth, nHeight, nChannels;
    // Reads only the header, so that the size can be judged before stb_image allocates the pixels.
    if (!stbi_info_from_memory(file.data(), nFileSize, &nWidth, &nHeight, &nChannels))
        return Fail(psError, stbi_failure_reason());
    // llabs widens the values first, so even INT_MIN has a magnitude to compare.
    if (nWidth == 0 || nHeight == 0 ||
        std::max(std::llabs(nWidth), std::llabs(nHeight)) > Image_t::k_unMaxSide)
        return Fail(psError, "unsupported size");

    // Always asks for four channels, while nChannels still receives the file's own count. The
    // deleter frees the pixels on every way out.
    const std::unique_ptr<uint8_t, decltype(&stbi_image_free)> pPixels(
        stbi_load_from_memory(file.data(), nFileSize, &nWidth, &nHeight, &nChannels,
                              Image_t::k_unPixelSize),
        stbi_image_free);
    if (!pPixels)
        return Fail(psError, stbi_failure_reason());

    Image_t image{.unWidth = static_cast<uint32_t>(nWidth),
                  .unHeight = static_cast<uint32_t>(nHeight),
                  .unFileChannels = static_cast<uint32_t>(nChannels)};
    // The offset of the row just past the last one is the size of the whole image in bytes.
    image.pixels.assign(pPixels.get(), pPixels.get() + image.Offset(0, image.unHeight));
    return image;
}

std::optional<Image_t> ReadImageFile(const std::string& sPath, std::string* psError) {
    return DecodeImage(ReadFileBytes(sPath), psError);
}

void PremultiplyAlpha(Image_t& image) {
    for (size_t unOffset = 0; unOffset < image.pixels.size(); unOffset += Image_t::k_unPixelSize) {
        uint8_t* pPixel = &image.pixels[unOffset];
        // The root makes the colour's square shrink in proportion to alpha: at alpha 64 the scale
        // is about 0.5, so 200 becomes 100. Alpha itself stays, so a second call would darken the
        // image again.
        const float flScale = std::sqrt(pPixel[k_unAlpha] / 255.0f);
        for (uint32_t unColor = 0; unColor < k_unAlpha; ++unColor)
            pPixel[unColor] = static_cast<uint8_t>(pPixel[unColor] * flScale + 0.5f);
    }
}

Image_t HalveImage(const Image_t& image) {
    // An odd side rounds down, so a width of 5 becomes 2 and the last column is not used. A side
    // of 1 stays 1, and the caller must decide when to stop.
    Image_t half{.unWidth = std::max(image.unWidth / 2, 1u),
                 .unHeight = std::max(image.unHeight / 2, 1u),
                 .unFileChannels = image.unFileChannels};
    half.pixels.resize(half.Offset(0, half.unHeight));
    for (uint32_t y = 0; y < half.unHeight; ++y) {
        for (uint32_t x = 0; x < half.unWidth; ++x)
            AverageFourPixels(image, 2 * x, 2 * y, half.Pixel(x, y));
    }
    return half;
}

std::vector<uint8_t> CompressMipLevelBlocks(const Image_t& image, bool bAlpha) {
    const size_t unBlockSize = bAlpha ? 16 : 8;
    std::vector<uint8_t> blocks;
    for (uint32_t y = 0; y < image.unHeight; y += k_unBlockSide) {
        for (uint32_t x = 0; x < image.unWidth; x += k_unBlockSide) {
            uint8_t pixels[k_unBlockSide * k_unBlockSide][Image_t::k_unPixelSize];
            for (uint32_t i = 0; i < std::size(pixels); ++i) {
                // Blocks that reach over the edge are filled up with the nearest pixels, so a 6 x
                // 6 image makes four full blocks.
                std::copy_n(ClampedPixel(image, x + i % k_unBlockSide, y + i / k_unBlockSide),
                            Image_t::k_unPixelSize, pixels[i]);
            }
            blocks.resize(blocks.size() + unBlockSize);
            // The blocks go out row by row from the top left, the order in which DecompressBlocks
            // reads them.
            stb_compress_dxt_block(&blocks[blocks.size() - unBlockSize], &pixels[0][0], bAlpha,
                                   STB_DXT_HIGHQUAL);
        }
    }
    return blocks;
}
