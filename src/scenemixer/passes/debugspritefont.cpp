/*
 * Reads a sprite font from a block of bytes, front to back: magic, glyph count, glyphs, sheet
 * description, then the compressed pixels that fill the rest. Each step checks the remaining size
 * before it reads, and the glyphs are kept only once the texture exists, so after a failed load no
 * glyph is found.
 */
#include "scenemixer/passes/debugspritefont.h"

#include "scenemixer/passes/passsupport.h"
#include "scenemixer/passes/resourcefile.h"

#include <algorithm>

using namespace SpriteFontFile;

namespace {

/// Takes the values from the front of the file; false when it is too short.
template <class T>
bool Take(std::span<const uint8_t>& file, T* pValues, size_t unCount = 1) {
    // Dividing the size, not multiplying the count, keeps a huge count from overflowing.
    if (file.size() / sizeof(T) < unCount)
        return false;
    std::copy_n(file.data(), unCount * sizeof(T), reinterpret_cast<uint8_t*>(pValues));
    file = file.subspan(unCount * sizeof(T));
    return true;
}

// Sides round up to whole blocks: a width of 130 takes 33 blocks, so a row pitch of 528. The
// product is taken in 64 bits and must match the remaining bytes exactly, or the upload could read
// past them.
bool DescribesPackedBlocks(const Sheet_t& sheet, size_t unSize) {
    constexpr uint64_t k_ulBlockSide = 4;
    constexpr uint64_t k_ulBlockBytes = 16;
    const auto countBlocks = [](uint64_t ulSide) {
        return (ulSide + k_ulBlockSide - 1) / k_ulBlockSide;
    };
    return sheet.unRowPitch == countBlocks(sheet.unWidth) * k_ulBlockBytes &&
           sheet.unRows == countBlocks(sheet.unHeight) &&
           uint64_t{sheet.unRowPitch} * sheet.unRows == unSize && unSize > 0;
}

} // namespace

bool CDebugSpriteFont::Load(IVRRenderer& renderer, const char* pchResourceName) {
    LogInfo("Loading %s\n", pchResourceName);
    const std::vector<uint8_t> file = ReadResourceFile(pchResourceName);
    if (file.empty()) {
        LogInfo("Could not find file on disk.\n");
        return false;
    }
    return Load(renderer, file);
}

bool CDebugSpriteFont::Load(IVRRenderer& renderer, std::span<const uint8_t> file) {
    *this = {};
    if (auto magic = k_magic; !Take(file, &magic) || magic != k_magic) {
        LogInfo("Invalid header!\n");
        return false;
    }
    uint32_t unGlyphs = 0;
    // Bounds the count by the bytes left before the vector allocates for it.
    if (!Take(file, &unGlyphs) || unGlyphs > file.size() / sizeof(Glyph_t))
        return false;
    std::vector<Glyph_t> glyphs(unGlyphs);
    if (!Take(file, glyphs.data(), unGlyphs) || !Take(file, &m_sheet) ||
        !DescribesPackedBlocks(m_sheet, file.size()))
        return false;

    m_texture =
        MakeTexture(renderer, m_sheet.unWidth, m_sheet.unHeight,
                    {.eFormat = TextureFormat_BC2, .pchDebugName = "TextureFont"}, file.data());
    if (m_texture)
        m_glyphs = std::move(glyphs);
    return m_texture;
}

const Glyph_t* CDebugSpriteFont::FindGlyph(uint32_t unCharacter) const {
    // The search needs the glyphs in ascending order of character; Load keeps the file's order.
    for (const uint32_t unWanted : {unCharacter, m_sheet.unDefaultCharacter & 0xFFFF}) {
        const auto found = std::ranges::lower_bound(m_glyphs, unWanted, {}, &Glyph_t::unCharacter);
        if (found != m_glyphs.end() && found->unCharacter == unWanted)
            return &*found;
    }
    return nullptr;
}
