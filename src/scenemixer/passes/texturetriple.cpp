/*
 * Opens textures shared by handle and keeps a set of three in step with its source, reopening only
 * entries whose handle changed, or all of them when the view changes.
 */
#include "scenemixer/passes/texturetriple.h"

IVRRenderer::Texture* ImportSharedTexture(IVRRenderer& renderer, vr::SharedTextureHandle_t ulHandle,
                                          TextureView_t view, uint32_t unArraySlice) {
    return view ? renderer.ImportTextureFromSharedHandle(ulHandle, *view, 0, unArraySlice)
                : renderer.ImportStoredTextureFromSharedHandle(ulHandle, unArraySlice);
}

void CTextureTriple::Import(IVRRenderer& renderer, const vr::SharedTextureSet_t& set,
                            TextureView_t view, uint32_t unArraySlice) {
    const bool bSameView = std::exchange(m_view, view) == view;
    for (uint32_t i = 0; i < k_unCount; ++i) {
        // The exchange stands first so that the new handle is recorded even when the view alone
        // forces reopening.
        if (std::exchange(m_handles[i], set.rulColor[i]) != set.rulColor[i] || !bSameView) {
            m_textures[i] = {renderer,
                             ImportSharedTexture(renderer, m_handles[i], view, unArraySlice)};
        }
    }
}
