/*
 * Works out which part and slice of an application's texture are read, and where the bounds lie
 * after the copy. GetRect and RewriteBounds must see the same bounds, so a copy takes its
 * rectangle before they are rewritten.
 */
#include "appcore/compositor/textures/submittedtexture.h"

#include "vrcore/assert.h"

TextureRect_t CSubmittedTexture::GetRect() const {
    const auto [unWidth, unHeight] = m_description.size;
    return m_description.bCrops && m_params.pBounds
               ? TextureBoundsToRect(*m_params.pBounds, unWidth, unHeight)
               : TextureRect_t{0, 0, unWidth, unHeight};
}

void* CSubmittedTexture::GetDepthHandle() const {
    const vr::TextureDepth_t* pDepth = GetDepthRecord(*m_params.pTexture, m_params.eFlags);
    return pDepth ? pDepth->pHandle : nullptr;
}

uint32_t CSubmittedTexture::GetSourceSlice(uint32_t unArraySize) const {
    // Without an explicit index the right eye reads slice 1 if there is one, and everything else
    // slice 0.
    if (m_params.unArrayIndex == SharedTextureParams::k_unSliceOfEye)
        return m_params.nEye == 1 && unArraySize > 1 ? 1 : 0;
    VR_ASSERT_MSG(m_params.unArrayIndex < unArraySize, "pParams->unArrayIndex < srcDesc.ArraySize");
    return m_params.unArrayIndex;
}

void CSubmittedTexture::RewriteBounds(const SharedTextureData_t& target) const {
    if (!m_params.pBounds)
        return;
    const TextureRect_t rect = GetRect();
    const gpu::TextureDesc_t& to = target.pColor->GetDesc();
    // For a texture 2000 wide with u from 0.25 to 0.75 the rectangle starts at 500. In a target
    // 1250 wide, u becomes (500 - 500) / 1250 = 0 and (1500 - 500) / 1250 = 0.8.
    const auto mapU = [&](float u) {
        return (m_description.size.unWidth * u - rect.unLeft) / to.unWidth;
    };
    const auto mapV = [&](float v) {
        return (m_description.size.unHeight * v - rect.unTop) / to.unHeight;
    };
    // The rectangle was taken above, since this overwrites the bounds it comes from. Swapped
    // minimum and maximum stay swapped.
    vr::VRTextureBounds_t& bounds = *m_params.pBounds;
    bounds = {mapU(bounds.uMin), mapV(bounds.vMin), mapU(bounds.uMax), mapV(bounds.vMax)};
}
