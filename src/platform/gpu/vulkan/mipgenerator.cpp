/*
 * Fills a view's mip chain by drawing: slice by slice, each mip is rendered with the one above it
 * bound to the pixel shader. Generate() turns away what cannot be drawn or filtered, gets its two
 * shaders on first use and borrows the context's pipeline state for the draws.
 */
#include "gpu/vulkan/mipgenerator.h"

#include "gpu/vulkan/texture.h"

namespace gpu {
namespace {

constexpr uint32_t k_vertexCode[] = {
#include "mip.vert.inc"
};
constexpr uint32_t k_pixelCode[] = {
#include "mip.frag.inc"
};

void DrawMip(IContext& context, CTexture& texture, EFormat eFormat, uint32_t unMip,
             uint32_t unSlice) {
    IDevice& device = context.GetDevice();
    // Each view covers one mip of one slice, so the mip being read is not the one being written.
    // unMip must be at least 1, or unMip - 1 would wrap.
    const auto pAbove =
        device.CreateShaderResourceView(texture, {eFormat, unMip - 1, 1, unSlice, 1});
    const auto pTarget = device.CreateRenderTargetView(texture, {eFormat, unMip, 1, unSlice, 1});
    const VkExtent2D extent = texture.GetExtent(unMip);
    context.SetShaderResources(EShaderStage::Pixel, 0, std::array{pAbove.Get()});
    context.SetRenderTargets(std::array{pTarget.Get()}, nullptr);
    context.SetViewport({.flWidth = static_cast<float>(extent.width),
                         .flHeight = static_cast<float>(extent.height)});
    context.Draw(3);
}

} // namespace

// Makes just the shaders still missing, so a creation that failed is tried again at the next call.
bool CMipGenerator::Init(IDevice& device) {
    const auto create = [&](EShaderStage eStage, std::span<const uint32_t> code) {
        return CHold(static_cast<CShader*>(device.CreateShader(eStage, std::as_bytes(code)).Get()));
    };
    if (!m_pVertexShader)
        m_pVertexShader = create(EShaderStage::Vertex, k_vertexCode);
    if (!m_pPixelShader)
        m_pPixelShader = create(EShaderStage::Pixel, k_pixelCode);
    return m_pVertexShader && m_pPixelShader;
}

void CMipGenerator::Generate(IContext& context, IShaderResourceView& view) {
    const ViewDesc_t& desc = view.GetDesc();
    auto& texture = static_cast<CTexture&>(view.GetTexture());
    if (desc.unMipCount == 1)
        return;
    if (!(texture.GetDesc().unBindFlags & Bind_RenderTarget) ||
        GetFormatInfo(desc.eFormat)->eKind == EFormatKind::Integer)
        return LogDropped("GenerateMips",
                          "the texture is not a render target that can be filtered");
    if (!Init(context.GetDevice()))
        return;

    // Saved after the last early return, so a refused call leaves the state untouched.
    const PipelineState_t saved = context.GetState();
    context.ClearState();
    context.SetShader(EShaderStage::Vertex, m_pVertexShader.Get());
    context.SetShader(EShaderStage::Pixel, m_pPixelShader.Get());
    for (uint32_t unSlice = 0; unSlice < desc.unSliceCount; ++unSlice) {
        // Mips go in ascending order, as each draw reads the result of the one before. With
        // unFirstMip 2 and unMipCount 3, mip 3 is drawn from 2, then 4 from 3.
        for (uint32_t unMip = 1; unMip < desc.unMipCount; ++unMip)
            DrawMip(context, texture, desc.eFormat, desc.unFirstMip + unMip,
                    desc.unFirstSlice + unSlice);
    }
    context.SetState(saved);
}

} // namespace gpu
