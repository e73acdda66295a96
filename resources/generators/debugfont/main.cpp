// Makes the compositor's debug font: white glyphs at twice their size, with a black rim.

#include "glyphs.h"
#include "gpu/format.h"
#include "scenemixer/passes/spritefontfile.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

using namespace SpriteFontFile;

namespace {

constexpr int k_nScale = 2;
constexpr int k_nRim = 1;
// A cell holds the scaled glyph plus a rim on each side, so the rims of neighbouring glyphs touch
// but share no texels.
constexpr int k_nCellWidth = k_nGlyphWidth * k_nScale + 2 * k_nRim;
constexpr int k_nCellHeight = k_nGlyphHeight * k_nScale + 2 * k_nRim;
constexpr int k_nSheetWidth = k_nGlyphsPerBand * k_nCellWidth;
constexpr int k_nSheetHeight = std::size(k_glyphRows) / k_nGlyphHeight * k_nCellHeight;
constexpr int k_nBlockSide = 4;

/// Four bits of alpha and two of palette index for each of its sixteen texels.
struct Bc2Block_t {
    uint64_t ulAlphas = 0;
    uint16_t unColor0 = 0xFFFF;
    uint16_t unColor1 = 0;
    uint32_t unIndices = 0;
};

// Maps a sheet texel back to a character of k_glyphRows. IsNearInk also asks for texels just
// outside the sheet, such as x = -1 or x = k_nSheetWidth; the remainder puts them in a rim, so
// they return false before k_glyphRows is indexed.
bool IsInk(int x, int y) {
    const int nInX = x % k_nCellWidth - k_nRim;
    const int nInY = y % k_nCellHeight - k_nRim;
    if (nInX < 0 || nInY < 0 || nInX >= k_nGlyphWidth * k_nScale ||
        nInY >= k_nGlyphHeight * k_nScale)
        return false;
    const std::string_view svRow =
        k_glyphRows[y / k_nCellHeight * k_nGlyphHeight + nInY / k_nScale];
    // Glyphs in a row of text stand one character apart, hence the + 1. At a scale of 2, nInX 0
    // and 1 both read a glyph's first column. A row that ends early counts as blank.
    const size_t unColumn = x / k_nCellWidth * (k_nGlyphWidth + 1) + nInX / k_nScale;
    return unColumn < svRow.size() && svRow[unColumn] == '#';
}

bool IsNearInk(int x, int y) {
    for (int nDown = -k_nRim; nDown <= k_nRim; ++nDown) {
        for (int nRight = -k_nRim; nRight <= k_nRim; ++nRight) {
            if (IsInk(x + nRight, y + nDown))
                return true;
        }
    }
    return false;
}

Bc2Block_t MakeBlock(int nLeft, int nTop) {
    Bc2Block_t block;
    for (int i = 0; i < k_nBlockSide * k_nBlockSide; ++i) {
        const int x = nLeft + i % k_nBlockSide;
        const int y = nTop + i / k_nBlockSide;
        // Texel i owns bits 4i to 4i + 3 of the alphas and 2i to 2i + 1 of the indices: texel 5,
        // the second of the second row, has its alpha in bits 20 to 23. Ink takes index 0, white;
        // the rim is opaque with index 1, black.
        block.ulAlphas |= uint64_t{IsNearInk(x, y) ? 0xFu : 0} << 4 * i;
        block.unIndices |= uint32_t{!IsInk(x, y)} << 2 * i;
    }
    return block;
}

// Copies the value's bytes as they lie in memory, so the argument's type fixes the width and
// layout in the file.
void Append(std::string& sFile, const auto& value) {
    sFile.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string MakeFont() {
    constexpr uint32_t k_unGlyphs = '~' - k_chFirstGlyph + 1;
    std::string sFile;
    Append(sFile, k_magic);
    Append(sFile, k_unGlyphs);
    for (uint32_t i = 0; i < k_unGlyphs; ++i) {
        const int32_t nLeft = i % k_nGlyphsPerBand * k_nCellWidth;
        const int32_t nTop = i / k_nGlyphsPerBand * k_nCellHeight;
        Append(sFile, Glyph_t{k_chFirstGlyph + i, nLeft, nTop, nLeft + k_nCellWidth,
                              nTop + k_nCellHeight, 0, 0, 0});
    }
    // Both sides of the sheet must be multiples of 4: these divisions round down, while the loops
    // below emit a block for every four texels begun.
    Append(sFile, Sheet_t{.flLineSpacing = k_nCellHeight + 2 * k_nScale,
                          .unDefaultCharacter = '?',
                          .unWidth = k_nSheetWidth,
                          .unHeight = k_nSheetHeight,
                          .unFormat = uint32_t(gpu::EFormat::BC2_UNorm),
                          .unRowPitch = k_nSheetWidth / k_nBlockSide * sizeof(Bc2Block_t),
                          .unRows = k_nSheetHeight / k_nBlockSide});
    for (int y = 0; y < k_nSheetHeight; y += k_nBlockSide) {
        for (int x = 0; x < k_nSheetWidth; x += k_nBlockSide)
            Append(sFile, MakeBlock(x, y));
    }
    return sFile;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string sPath = JoinPath(argv[1], k_szDebugFont);
    return CreateDirectoryRecursive(StripFilename(sPath)) && WriteStringToFile(sPath, MakeFont())
               ? 0
               : 1;
}
