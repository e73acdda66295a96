/*
 * Describes an application's Direct3D texture and fills a shared texture from it. The constructor
 * resolves the handles and writes the description from which the shared texture is chosen. If the
 * colour handle is no texture the description stays empty, and CopyTo, which uses the texture
 * unchecked, must not be called. CopyTo tries the supersampling filter first and falls back on a
 * plain copy, then brings mip levels and depth up to date, and last waits or flushes. All of it is
 * recorded on the immediate context of the texture's own device, so the order of the steps is the
 * order of the GPU's work.
 */
#include "appcore/compositor/textures/submittedgputexture.h"

#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>

CSubmittedGpuTexture::CSubmittedGpuTexture(const SharedTextureParams& params,
                                           CSceneTextureFilter& filter, vr::IVRSystem& system)
    : CSubmittedTexture(params), m_filter(filter), m_system(system),
      m_pColor(GetTexture(params.pTexture->pHandle)), m_pDepth(GetTexture(GetDepthHandle())) {
    if (!m_pColor)
        return;
    gpu::IDevice& device = m_pColor->GetDevice();
    // A copy cannot cross devices, so depth from another one is ignored and the colour goes on
    // alone.
    if (m_pDepth && &m_pDepth->GetDevice() != &device)
        m_pDepth = nullptr;

    // Depth is copied whole, so with depth the colour is not cropped either; otherwise the two
    // would no longer line up.
    const gpu::TextureDesc_t& desc = m_pColor->GetDesc();
    m_description = {.pDevice = &device,
                     .pOwner = &device,
                     .size = GetSize(desc),
                     .eFormat = desc.eFormat,
                     .eSharedFormat =
                         GetSharedTextureFormat(desc.eFormat, params.pTexture->eColorSpace),
                     .depth = m_pDepth ? m_pDepth->GetDesc() : gpu::TextureDesc_t{},
                     .bCrops = !m_pDepth};
}

// Direct3D 12 handles, for colour and depth alike, point to a struct that holds the resource. The
// pointer must lead to an object of the gpu layer; one that is not a texture, or null, gives null.
gpu::ITexture* CSubmittedGpuTexture::GetTexture(void* pHandle) const {
    if (pHandle && m_params.pTexture->eType == vr::TextureType_DirectX12)
        pHandle = static_cast<const vr::D3D12TextureData_t*>(pHandle)->pResource;
    return dynamic_cast<gpu::ITexture*>(static_cast<gpu::IObject*>(pHandle));
}

std::string CSubmittedGpuTexture::GetName() const {
    const bool bD3D12 = m_params.pTexture->eType == vr::TextureType_DirectX12;
    return FormatString("%s, %d", bD3D12 ? "D3D12" : "D3D11", m_params.nEye);
}

EPrepareResult CSubmittedGpuTexture::CopyTo(SharedTextureData_t& target) {
    gpu::IDevice& device = m_pColor->GetDevice();
    gpu::IContext& context = device.GetImmediateContext();
    const TextureSlice_t source{*m_pColor, GetSourceSlice(m_pColor->GetDesc().unArraySize)};
    const uint32_t unTargetSlice = target.GetSlice(m_params.nEye);
    // An array index given by the application arrives here unclamped: index 2 of an array of two
    // is turned away.
    if (source.unSlice >= source.GetDesc().unArraySize)
        return EPrepareResult::Unsupported;

    // The passes draw into slice 0 alone.
    const bool bFilter = m_params.nEye >= 0 && m_params.pBounds && !m_pDepth &&
                         unTargetSlice == 0 &&
                         CSceneTextureFilter::IsSupersampleFilteringAllowed(m_system);
    if (bFilter && !m_filter.SetUpRenderers(device, m_system))
        return EPrepareResult::SharingFailed;
    // When the filter is not used or does not draw, the plain copy takes over.
    const bool bDrawn = bFilter && m_filter.Draw(source, *target.pColor, *m_params.pBounds);
    if (!bDrawn && !CopyToSharedTextureD3D11(source, target))
        return EPrepareResult::Unsupported;

    // Only the top level has been written so far; the others would still show an earlier picture.
    if (target.pColor->GetDesc().unMipLevels > 1) {
        if (const auto pView = device.CreateShaderResourceView(*target.pColor))
            context.GenerateMips(*pView);
    }
    if (m_pDepth && target.pDepth) {
        // Depth may have fewer slices than colour. If the right eye reads colour slice 1 and the
        // depth array has one slice, min(1, 0) picks slice 0.
        const auto sliceOrLast = [](gpu::ITexture& texture, uint32_t unSlice) {
            return TextureSlice_t{texture, std::min(unSlice, texture.GetDesc().unArraySize - 1)}
                .GetSubresource();
        };
        context.CopyTextureRegion(*target.pDepth, sliceOrLast(*target.pDepth, unTargetSlice), 0, 0,
                                  *m_pDepth, sliceOrLast(*m_pDepth, source.unSlice), nullptr);
    }

    // No hand-off follows a single texture: it is shown as soon as its handle is installed, and
    // kept on show until the next, so its copy must be whole by then.
    if (m_params.nEye < 0) {
        constexpr gpu::Timeout_t k_copyTimeout = std::chrono::seconds(1);
        // A timeout is only logged, and the texture still counts as done.
        if (context.WaitForIdle(k_copyTimeout) != gpu::EResult::Ok)
            LogWithLevel(LogLevel_Warning, "Timed out waiting for an overlay's copy\n");
    } else if (m_params.pTexture->eType == vr::TextureType_DirectX12) {
        // A Direct3D 12 application never flushes.
        context.Flush();
    }
    return EPrepareResult::Done;
}

// Copies the rectangle to the target's top left corner and rewrites the bounds to match. A
// multisampled source has to be resolved first, because a region copy cannot change the sample
// count.
bool CSubmittedGpuTexture::CopyToSharedTextureD3D11(TextureSlice_t source,
                                                    const SharedTextureData_t& target) {
    gpu::IContext& context = source.texture.GetDevice().GetImmediateContext();
    const TextureSlice_t to{*target.pColor, target.GetSlice(m_params.nEye)};
    const TextureRect_t rect = GetRect();
    const gpu::Box_t box{rect.unLeft, rect.unTop, rect.unRight, rect.unBottom};

    // With one sample the region can be copied directly.
    if (source.GetDesc().unSampleCount == 1) {
        context.CopyTextureRegion(to.texture, to.GetSubresource(), 0, 0, source.texture,
                                  source.GetSubresource(), &box);
    } else if (GetSize(to.GetDesc()) == m_description.size) {
        // Nothing moves, so the bounds stay.
        context.ResolveSubresource(to.texture, to.GetSubresource(), source.texture,
                                   source.GetSubresource(), m_description.eSharedFormat);
        // A resolve covers the whole subresource, so at equal sizes the picture keeps its place
        // and RewriteBounds must be skipped.
        return true;
    } else if (gpu::ITexture* pResolved = m_filter.Resolve(source, m_description.eSharedFormat)) {
        // At unequal sizes the resolve goes to an intermediate texture of the filter's, from which
        // the rectangle is then copied.
        context.CopyTextureRegion(to.texture, to.GetSubresource(), 0, 0, *pResolved, 0, &box);
    } else {
        return false;
    }
    RewriteBounds(target);
    return true;
}
