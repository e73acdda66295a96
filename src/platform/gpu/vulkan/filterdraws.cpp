/*
 * Filters texels by drawing three vertices into one destination subresource while a pixel shader
 * reads one source subresource. GenerateMips and Resolve differ in the shader and the pairs of
 * subresources they pass to Draw. Draw views both ends in the caller's format, swaps in a state of
 * its own and restores the old one afterwards.
 */
#include "gpu/vulkan/filterdraws.h"

#include "gpu/vulkan/view.h"

namespace gpu {
namespace {

constexpr uint32_t k_coverWords[] = {
#include "cover.vert.inc"
};
constexpr uint32_t k_mipWords[] = {
#include "mip.frag.inc"
};
constexpr uint32_t k_resolveWords[] = {
#include "resolve.frag.inc"
};

// Subresources count mips first, then slices: in a texture of 5 mips, subresource 7 is mip 2 of
// slice 1.
template <typename Interface>
CRef<Interface> ViewOne(CTexture& texture, uint32_t unSubresource, EFormat eFormat,
                        EBindFlags eBinding) {
    const uint32_t unMips = texture.GetDesc().unMipLevels;
    return CreateView<Interface>(
        texture, {eFormat, unSubresource % unMips, 1, unSubresource / unMips, 1}, eBinding);
}

} // namespace

constinit const std::span<const uint32_t> CFilterDraws::k_coverCode = k_coverWords;
constinit const std::span<const uint32_t> CFilterDraws::k_mipCode = k_mipWords;
constinit const std::span<const uint32_t> CFilterDraws::k_resolveCode = k_resolveWords;

void CFilterDraws::Bind(Shader_t& shader) {
    if (!shader.pShader) {
        const auto pMade =
            m_context.GetDevice().CreateShader(shader.eStage, std::as_bytes(shader.code));
        // The hold keeps the shader alive once pMade's reference goes at the end of this block, so
        // later draws reuse it.
        shader.pShader = static_cast<CShader*>(pMade.Get());
    }
    m_context.SetShader(shader.eStage, shader.pShader.Get());
}

void CFilterDraws::Draw(Shader_t& pixelShader, CTexture& destination,
                        uint32_t unDestinationSubresource, CTexture& source,
                        uint32_t unSourceSubresource, EFormat eFormat) {
    const VkExtent2D extent = destination.GetExtent(unDestinationSubresource);
    PipelineState_t state{.viewport = {.flWidth = static_cast<float>(extent.width),
                                       .flHeight = static_cast<float>(extent.height)}};
    state.stages[static_cast<size_t>(EShaderStage::Pixel)].shaderResources[0] =
        ViewOne<IShaderResourceView>(source, unSourceSubresource, eFormat, Bind_ShaderResource);
    state.renderTargets[0] = ViewOne<IRenderTargetView>(destination, unDestinationSubresource,
                                                        eFormat, Bind_RenderTarget);

    // SetState replaces the shaders too, so the copy must be taken before it and both Bind calls
    // must come after it.
    const PipelineState_t saved = m_context.GetState();
    m_context.SetState(state);
    Bind(m_cover);
    Bind(pixelShader);
    m_context.Draw(3);
    m_context.SetState(saved);
}

void CFilterDraws::GenerateMips(IShaderResourceView& view) {
    const ViewDesc_t& desc = view.GetDesc();
    auto& texture = static_cast<CTexture&>(view.GetTexture());
    if (desc.unMipCount == 1)
        return;
    if (!(texture.GetDesc().unBindFlags & Bind_RenderTarget) ||
        GetFormatInfo(desc.eFormat)->eKind == EFormatKind::Integer)
        return LogDropped("GenerateMips", "the texture is no render target that can be filtered");

    for (uint32_t unSlice = 0; unSlice < desc.unSliceCount; ++unSlice) {
        const uint32_t unFirst = GetSubresource(desc.unFirstMip, desc.unFirstSlice + unSlice,
                                                texture.GetDesc().unMipLevels);
        // Mips go from large to small because a mip is made from the one before it. With 10 mips,
        // slice 1, first mip 2 and three mips, unFirst is 12: 12 fills 13, then 13 fills 14.
        for (uint32_t i = unFirst + 1; i < unFirst + desc.unMipCount; ++i)
            Draw(m_mip, texture, i, texture, i - 1, desc.eFormat);
    }
}

void CFilterDraws::Resolve(CTexture& destination, uint32_t unDestinationSubresource,
                           CTexture& source, uint32_t unSourceSubresource, EFormat eFormat) {
    Draw(m_resolve, destination, unDestinationSubresource, source, unSourceSubresource, eFormat);
}

} // namespace gpu
