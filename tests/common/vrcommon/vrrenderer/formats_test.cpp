/*
 * Checks two conversions by exact results: NV12 video to RGBA pixels, and a texture format to its
 * typeless family. Accepted images go through Convert, which sizes the output and expects success,
 * while refused input calls the conversion directly. No renderer is created here; the fixture
 * header only lends the pixel type and its constants.
 */
#include "rendererfixture.h"

#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcommon/vrrenderer/videoconversion.h"

#include <gmock/gmock.h>

namespace {

Pixels Convert(const std::vector<uint8_t>& nv12, int nWidth, int nHeight, bool bLimited = false) {
    Pixels pixels(nWidth * nHeight);
    EXPECT_TRUE(ConvertVideoYUVToRGBA(nv12.data(), &pixels[0].r, nWidth, nHeight, bLimited));
    return pixels;
}

TEST(VideoConversion, GivesTheKnownColors) {
    const struct {
        uint8_t y, cb, cr;
        bool bLimited;
        Pixel_t expected;
    } cases[] = {
        {255, 255, 255, false, {255, 120, 255, 255}},
        {0, 0, 0, false, {0, 135, 0, 255}},
        {76, 85, 255, false, {252, 0, 0, 255}},
        {255, 0, 0, false, {77, 255, 29, 255}}, // green needs more than 16 bits
        {235, 128, 128, true, k_white},
        {16, 128, 128, true, {0, 0, 0, 255}},
        {0, 0, 0, true, {0, 136, 0, 255}},
    };
    // One chroma pair serves a block of 2 x 2, so all four pixels must come out alike.
    for (const auto& [y, cb, cr, bLimited, expected] : cases)
        EXPECT_THAT(Convert({y, y, y, y, cb, cr}, 2, 2, bLimited), testing::Each(expected));
}

// Chroma is halved rounding up, so 3 x 3 pixels take 9 luma bytes and 2 x 2 pairs, 17 bytes in
// all.
TEST(VideoConversion, WritesEveryPixelOfAnOddSize) {
    // Only the last chroma pair, which the bottom right pixel has to itself, is not neutral.
    const Pixels pixels = Convert({1, 2, 3, 4, 5, 6, 7, 8, 76, //
                                   128, 128, 128, 128, 128, 128, 85, 255},
                                  3, 3);
    for (uint8_t i = 1; i < 9; ++i)
        EXPECT_EQ(pixels[i - 1], (Pixel_t{i, i, i, 255}));
    EXPECT_EQ(pixels.back(), (Pixel_t{252, 0, 0, 255}));

    uint8_t unByte = 0;
    EXPECT_FALSE(ConvertVideoYUVToRGBA(&unByte, &unByte, 0, 2, false));
    EXPECT_FALSE(ConvertVideoYUVToRGBA(nullptr, &unByte, 2, 2, false));
}

TEST(TextureFormats, OnlyTheRenderersFormatsBecomeTypeless) {
    const std::map<uint32_t, uint32_t> families = {
        {2, 1},   {6, 5},   {10, 9},  {14, 9},  {16, 15}, {20, 19}, {24, 23}, {28, 27}, {29, 27},
        {38, 33}, {40, 39}, {45, 44}, {55, 53}, {56, 53}, {61, 60}, {74, 73}, {87, 90}, {91, 90}};
    // Formats that are not a key of the table must come back unchanged, the typeless ones among
    // them: 28 and 29 give 27, and so does 27.
    for (uint32_t unFormat = 0; unFormat < 120; ++unFormat) {
        const uint32_t unExpected = families.contains(unFormat) ? families.at(unFormat) : unFormat;
        EXPECT_EQ(uint32_t(DXGIFormatToTypeless(gpu::EFormat(unFormat))), unExpected);
    }
    EXPECT_EQ(TextureFormatFromDXGI(gpu::EFormat::Unknown), TextureFormat_Unknown);
}

} // namespace
