#pragma once

#include "scenemixer/passes/spritefontfile.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <vector>

/// A bitmap font. One that failed to load has no glyphs.
class CDebugSpriteFont {
public:
    bool Load(IVRRenderer& renderer, const char* pchResourceName);
    /// The bytes may come from anywhere.
    bool Load(IVRRenderer& renderer, std::span<const uint8_t> file);

    /// Else the default character's, else null.
    const SpriteFontFile::Glyph_t* FindGlyph(uint32_t unCharacter) const;
    IVRRenderer::Texture* GetTexture() const { return m_texture; }
    float GetLineSpacing() const { return m_sheet.flLineSpacing; }

private:
    COwnedTexture m_texture;
    std::vector<SpriteFontFile::Glyph_t> m_glyphs;
    SpriteFontFile::Sheet_t m_sheet{};
};
