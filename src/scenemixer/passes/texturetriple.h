#pragma once

#include "tandril/textures.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <optional>

/// How another process's texture is viewed: in a colour space, or, without one, as stored, which a
/// shader then decodes where the renderer says so.
using TextureView_t = std::optional<vr::EColorSpace>;

/// Opens another process's texture, or one slice of an array, as viewed; null where it does not.
IVRRenderer::Texture* ImportSharedTexture(IVRRenderer& renderer, vr::SharedTextureHandle_t ulHandle,
                                          TextureView_t view, uint32_t unArraySlice = 0);

/// Another process's set of three colour textures, as far as they could be opened here.
class CTextureTriple {
public:
    static constexpr uint32_t k_unCount = vr::SharedTextureSet_t::k_unTextureCount;

    /// Opens what has changed since the last call, and lets go of what it replaces. A handle that
    /// does not open is not tried again. Of an array it takes the slice.
    void Import(IVRRenderer& renderer, const vr::SharedTextureSet_t& set, TextureView_t view,
                uint32_t unArraySlice = 0);
    void Release() { *this = {}; }

    /// Null for any index without a texture.
    IVRRenderer::Texture* Get(uint32_t unIndex) const {
        return unIndex < k_unCount ? m_textures[unIndex].Get() : nullptr;
    }

private:
    std::array<vr::SharedTextureHandle_t, k_unCount> m_handles{};
    std::array<COwnedTexture, k_unCount> m_textures;
    TextureView_t m_view = vr::ColorSpace_Auto;
};
