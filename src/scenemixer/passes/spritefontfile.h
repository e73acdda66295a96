#pragma once

#include <array>
#include <cstdint>

/// A sprite font's file is the magic, a 32-bit glyph count, the glyphs sorted by character, the
/// sheet's record and its BC2 blocks; all little-endian.
namespace SpriteFontFile {

inline constexpr std::array<char, 8> k_magic{'D', 'X', 'T', 'K', 'f', 'o', 'n', 't'};
inline constexpr char k_szDebugFont[] = "fonts/debug.spritefont";

/// In pixels.
struct Glyph_t {
    uint32_t unCharacter;
    int32_t nLeft;
    int32_t nTop;
    int32_t nRight;
    int32_t nBottom;
    float flXOffset;
    float flYOffset;
    float flXAdvance; ///< Beyond the glyph's width.
};
static_assert(sizeof(Glyph_t) == 32);

struct Sheet_t {
    float flLineSpacing;
    uint32_t unDefaultCharacter;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unFormat;
    uint32_t unRowPitch; ///< In bytes, of a row of blocks.
    uint32_t unRows;
};

} // namespace SpriteFontFile
