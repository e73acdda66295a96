// Writes the stroke font table: the debug font's glyphs as line segments between the centres of
// their pixels. Runs of pixels along a row, a column or a diagonal become one segment; a pixel on
// no run becomes a dot.

#include "debugfont/glyphs.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both ends are inked pixels and belong to the segment; a dot has equal ends.
struct Segment_t {
    int x0, y0, x1, y1;
};

// Pixels outside the glyph count as blank, so callers may ask for neighbours across the border
// without checks.
bool IsInk(int nGlyph, int x, int y) {
    if (x < 0 || y < 0 || x >= k_nGlyphWidth || y >= k_nGlyphHeight)
        return false;
    // Glyphs stand side by side in bands. The integer division comes first and gives the band:
    // with 16 glyphs to a band, glyph 18 would be the third one of the second band.
    const std::string_view svRow = k_glyphRows[nGlyph / k_nGlyphsPerBand * k_nGlyphHeight + y];
    const size_t unColumn =
        static_cast<size_t>(nGlyph % k_nGlyphsPerBand * (k_nGlyphWidth + 1) + x);
    // A row may end early; what is missing is blank.
    return unColumn < svRow.size() && svRow[unColumn] == '#';
}

/// A step between two inked pixels belongs to a diagonal only where no row or column step joins
/// them already.
bool IsStep(int nGlyph, int x, int y, int dx, int dy) {
    if (!IsInk(nGlyph, x, y) || !IsInk(nGlyph, x + dx, y + dy))
        return false;
    if (dx != 0 && dy != 0)
        return !IsInk(nGlyph, x + dx, y) && !IsInk(nGlyph, x, y + dy);
    return true;
}

std::vector<Segment_t> Strokes(int nGlyph) {
    // Four directions are enough, since the opposite ones would give the same segments backwards.
    constexpr std::array<std::array<int, 2>, 4> k_directions{{{1, 0}, {0, 1}, {1, 1}, {-1, 1}}};
    std::vector<Segment_t> segments;
    // Only decides which pixels become dots. A covered pixel can still join runs in other
    // directions, as the centre of a plus lies on both its row and its column.
    std::array<std::array<bool, k_nGlyphWidth>, k_nGlyphHeight> covered{};
    for (const auto& [dx, dy] : k_directions) {
        for (int y = 0; y < k_nGlyphHeight; ++y) {
            for (int x = 0; x < k_nGlyphWidth; ++x) {
                // Only the start of a run: no step leads into it.
                if (!IsStep(nGlyph, x, y, dx, dy) || IsStep(nGlyph, x - dx, y - dy, dx, dy))
                    continue;
                int nEndX = x;
                int nEndY = y;
                covered[y][x] = true;
                while (IsStep(nGlyph, nEndX, nEndY, dx, dy)) {
                    nEndX += dx;
                    nEndY += dy;
                    covered[nEndY][nEndX] = true;
                }
                segments.push_back({x, y, nEndX, nEndY});
            }
        }
    }
    for (int y = 0; y < k_nGlyphHeight; ++y) {
        for (int x = 0; x < k_nGlyphWidth; ++x) {
            if (IsInk(nGlyph, x, y) && !covered[y][x])
                segments.push_back({x, y, x, y});
        }
    }
    return segments;
}

// Packs x into the high four bits and y into the low four: (3, 5) becomes 0x35. Here x must stay
// below 8, because the top bit marks a glyph's end, and y below 16.
uint8_t Point(int x, int y) {
    return static_cast<uint8_t>(x << 4 | y);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    constexpr int k_nGlyphs = '~' - k_chFirstGlyph + 1;
    std::array<uint16_t, 256> offsets;
    // 0xFFFF stands for a character without strokes.
    offsets.fill(0xFFFF);
    std::vector<uint8_t> bytes;
    for (int nGlyph = 0; nGlyph < k_nGlyphs; ++nGlyph) {
        const std::vector<Segment_t> segments = Strokes(nGlyph);
        // Without this test the end mark below would land on the previous glyph's last byte, or on
        // an empty vector.
        if (segments.empty())
            continue;
        // Taken before the glyph's points are added, so it is the index of its first byte.
        offsets[static_cast<size_t>(k_chFirstGlyph + nGlyph)] = static_cast<uint16_t>(bytes.size());
        for (const Segment_t& segment : segments) {
            bytes.push_back(Point(segment.x0, segment.y0));
            bytes.push_back(Point(segment.x1, segment.y1));
        }
        // The end mark replaces a stored length: a last point of 0x35 becomes 0xB5, and a reader
        // has to mask the bit off to get x back.
        bytes.back() |= 0x80;
    }

    std::string sSource = "// Made by make_strokefont from the debug font's glyphs.\n\n"
                          "#include \"tethra/driver_tethra/session/trlstrokefont.h\"\n\n"
                          "const std::array<uint16_t, 256> k_strokeFontOffsets = {";
    for (size_t i = 0; i < offsets.size(); ++i)
        sSource += (i % 12 ? " " : "\n    ") + std::to_string(offsets[i]) + ",";
    sSource += "\n};\n\nnamespace {\n\nconst std::array<uint8_t, " + std::to_string(bytes.size()) +
               "> k_segmentBytes = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        sSource += (i % 16 ? " " : "\n    ") + std::to_string(bytes[i]) + ",";
    sSource += "\n};\n\n} // namespace\n\nconst std::span<const uint8_t> k_strokeFontSegments = "
               "k_segmentBytes;\n";
    FILE* pFile = std::fopen(argv[1], "wb");
    if (!pFile)
        return 1;
    const bool bWritten = std::fwrite(sSource.data(), 1, sSource.size(), pFile) == sSource.size();
    // Closing comes first in the expression, so the file is closed even after a short write, and
    // an error that only shows when the buffer is flushed still counts.
    return std::fclose(pFile) == 0 && bWritten ? 0 : 1;
}
