#pragma once

#include "tandril/textures.h"
#include "vrcommon/vrrenderer/ownedresource.h"

/// Another process's set of three colour textures, as far as they could be opened here.
class CTextureTriple {
public:
    static constexpr uint32_t k_unCount = vr::SharedTextureSet_t::k_unTextureCount;

    /// Opens what has changed since the last call, and lets go of what it replaces. A handle that
    /// does not open is not tried again. Of an array it takes the slice.
    void Import(IVRRenderer& renderer, const vr::SharedTextureSet_t& set,
                vr::EColorSpace eColorSpace, uint32_t unArraySlice = 0);
    void Release() { *this = {}; }

    /// Null for any index without a texture.
    IVRRenderer::Texture* Get(uint32_t unIndex) const {
        return unIndex < k_unCount ? m_textures[unIndex].Get() : nullptr;
    }

private:
    std::array<vr::SharedTextureHandle_t, k_unCount> m_handles{};
    std::array<COwnedTexture, k_unCount> m_textures;
    vr::EColorSpace m_eColorSpace = vr::ColorSpace_Auto;
};
