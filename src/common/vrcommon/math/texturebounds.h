#pragma once

#include "tandril/textures.h"

/// In pixels; right and bottom lie outside.
struct TextureRect_t {
    uint32_t unLeft = 0;
    uint32_t unTop = 0;
    uint32_t unRight = 0;
    uint32_t unBottom = 0;

    uint32_t GetWidth() const { return unRight - unLeft; }
    uint32_t GetHeight() const { return unBottom - unTop; }
    bool operator==(const TextureRect_t&) const = default;
};

/// The smallest rectangle of the texture that covers the bounds, flipped or not. Bounds that were
/// made from pixel edges give those edges back exactly.
TextureRect_t TextureBoundsToRect(const vr::VRTextureBounds_t& bounds, uint32_t unWidth,
                                  uint32_t unHeight);
