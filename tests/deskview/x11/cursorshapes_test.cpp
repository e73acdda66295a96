/*
 * Converts small hand-made pointer shapes with ConvertPointerShape and looks at single pixels of
 * the RGBA result. Monochrome shapes are built from two bit masks, and colour shapes from one BGRA
 * pixel per parameterised case. A last table holds shapes that must be refused with an empty
 * result.
 */
#include "deskview/x11/cursorshapes.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rgba_t = std::array<uint8_t, 4>;

// Rows of the result follow each other without padding, so the width alone gives the offset. The
// coordinates are not checked and must lie inside the picture.
Rgba_t PixelAt(const CursorPixels_t& pixels, uint32_t x, uint32_t y) {
    const uint8_t* p = &pixels.rgba[(size_t{y} * pixels.unWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

/// A 32 x 64 monochrome shape: its first row's AND and XOR bits are set from the patterns,
/// every other pixel is opaque black.
std::vector<uint8_t> MonochromeBuffer(uint8_t unAndByte, uint8_t unXorByte) {
    // At one bit per pixel, 32 pixels take 4 bytes. The 64 rows are 32 of the AND mask followed by
    // 32 of the XOR mask, which therefore starts at byte 4 x 32 = 128.
    constexpr uint32_t k_unPitch = 4;
    std::vector<uint8_t> buffer(k_unPitch * 64);
    buffer[0] = unAndByte;
    buffer[k_unPitch * 32] = unXorByte;
    return buffer;
}

TEST(CursorShapes, MonochromeMasksGiveBlackWhiteAndTransparentAtHalfTheHeight) {
    // Pixel 0: AND 1, XOR 0; pixel 1: AND 0, XOR 1; pixel 2: AND 0, XOR 0; pixel 3: AND 1, XOR 1.
    const std::vector<uint8_t> buffer = MonochromeBuffer(0b1001'0000, 0b0101'0000);
    // The height of 64 counts both masks, so the picture that comes out is 32 rows high.
    const PointerShape_t shape{EPointerShapeType::Monochrome, 32, 64, 4, 0, 0, buffer};

    const auto pixels = ConvertPointerShape(shape);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->unWidth, 32u);
    EXPECT_EQ(pixels->unHeight, 32u);
    EXPECT_EQ(PixelAt(*pixels, 0, 0), (Rgba_t{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(*pixels, 1, 0), (Rgba_t{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(*pixels, 2, 0), (Rgba_t{0, 0, 0, 255}));
    // This pixel would invert the screen, which RGBA cannot express, so it turns transparent. Its
    // colour is left unchecked because it does not show.
    EXPECT_EQ(PixelAt(*pixels, 3, 0)[3], 0);
    // The last pixel reads the final byte of both masks; for XOR that is 128 + 31 x 4 + 3 = 255,
    // the end of the buffer.
    EXPECT_EQ(PixelAt(*pixels, 31, 31), (Rgba_t{0, 0, 0, 255}));
}

// The source bytes are in blue, green, red, alpha order and the expected ones in red, green, blue,
// alpha.
struct ColorCase_t {
    const char* pchName;
    EPointerShapeType eType;
    std::array<uint8_t, 4> sourceBgra;
    Rgba_t expected;
};

class CursorColorShapes : public ::testing::TestWithParam<ColorCase_t> {};

TEST_P(CursorColorShapes, EachPixelBecomesRgba) {
    const ColorCase_t& test = GetParam();
    // Two rows of one pixel, 8 bytes apart: the second row is what the pitch points at.
    std::vector<uint8_t> buffer(12, 0xEE);
    // The buffer ends right after this pixel, at 8 + 4 = 12 bytes, so the last row is accepted
    // without padding to the full pitch. The 0xEE filler would show up if the wrong offset were
    // read.
    std::copy(test.sourceBgra.begin(), test.sourceBgra.end(), buffer.begin() + 8);
    const PointerShape_t shape{test.eType, 1, 2, 8, 0, 0, buffer};

    const auto pixels = ConvertPointerShape(shape);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(PixelAt(*pixels, 0, 1), test.expected);
}

// For masked colour the fourth byte is a mask. 0 draws the colour opaque, and 255 asks for an XOR
// with the screen, shown as the inverse colour: 255 - 0x10 = 0xEF. XOR with black changes nothing,
// hence transparent. The names become part of the test names, so they must be unique and free of
// blanks.
INSTANTIATE_TEST_SUITE_P(Cases, CursorColorShapes,
                         ::testing::Values(ColorCase_t{"ColorSwapsRedAndBlue",
                                                       EPointerShapeType::Color,
                                                       {0x20, 0x30, 0x10, 0x80},
                                                       {0x10, 0x30, 0x20, 0x80}},
                                           ColorCase_t{"MaskedZeroDrawsTheColourOpaque",
                                                       EPointerShapeType::MaskedColor,
                                                       {0x20, 0x30, 0x10, 0},
                                                       {0x10, 0x30, 0x20, 255}},
                                           ColorCase_t{"MaskedInvertingColourShowsItsInverse",
                                                       EPointerShapeType::MaskedColor,
                                                       {0x20, 0x30, 0x10, 255},
                                                       {0xEF, 0xCF, 0xDF, 255}},
                                           ColorCase_t{"MaskedInvertingBlackIsTransparent",
                                                       EPointerShapeType::MaskedColor,
                                                       {0, 0, 0, 255},
                                                       {0, 0, 0, 0}},
                                           ColorCase_t{"MaskedOtherValueIsTransparentColour",
                                                       EPointerShapeType::MaskedColor,
                                                       {0x20, 0x30, 0x10, 7},
                                                       {0x10, 0x30, 0x20, 0}}),
                         [](const auto& info) { return std::string(info.param.pchName); });

TEST(CursorShapes, ShapesThatDoNotFitTheirBufferOrHaveNoKnownTypeGiveNothing) {
    // These 256 bytes let each row break one rule alone. Nine rows of 32 bytes need 288, and 130
    // rows of 4 need 520. The short pitch of 16 would fit the buffer but not a row of 8 x 4 = 32
    // bytes, and the unknown type fits exactly with 8 x 32 = 256.
    const std::vector<uint8_t> buffer(64 * 4);
    const struct {
        const char* pchName;
        PointerShape_t shape;
    } k_cases[] = {
        {"colour rows beyond the buffer", {EPointerShapeType::Color, 8, 9, 32, 0, 0, buffer}},
        {"pitch shorter than a row", {EPointerShapeType::Color, 8, 2, 16, 0, 0, buffer}},
        {"monochrome beyond the buffer", {EPointerShapeType::Monochrome, 32, 130, 4, 0, 0, buffer}},
        {"unknown type", {static_cast<EPointerShapeType>(3), 8, 8, 32, 0, 0, buffer}},
    };
    for (const auto& test : k_cases)
        EXPECT_FALSE(ConvertPointerShape(test.shape)) << test.pchName;
}

} // namespace
