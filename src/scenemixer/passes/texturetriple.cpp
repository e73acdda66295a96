#include "scenemixer/passes/texturetriple.h"

void CTextureTriple::Import(IVRRenderer& renderer, const vr::SharedTextureSet_t& set,
                            vr::EColorSpace eColorSpace, uint32_t unArraySlice) {
    const bool bSameView = std::exchange(m_eColorSpace, eColorSpace) == eColorSpace;
    for (uint32_t i = 0; i < k_unCount; ++i) {
        if (std::exchange(m_handles[i], set.rulColor[i]) != set.rulColor[i] || !bSameView) {
            m_textures[i] = {renderer, renderer.ImportTextureFromSharedHandle(
                                           m_handles[i], eColorSpace, 0, unArraySlice)};
        }
    }
}
