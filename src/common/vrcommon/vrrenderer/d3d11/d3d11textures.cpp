// CD3D11VRRenderer's textures.

#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <memory>

using D3D11VRRenderer::GetNative;
using D3D11Texture = D3D11VRRenderer::Texture;
using gpu::EFormat;

namespace {

constexpr uint32_t FlagIf(bool bCondition, uint32_t unFlag) {
    return bCondition ? unFlag : 0;
}

// Turns the creation flags into a description for the device. The asserts name the mixes it cannot
// carry: render target with depth, a depth flag on a colour format, and a keyed mutex with plain
// sharing.
gpu::TextureDesc_t DescribeTexture(uint32_t unWidth, uint32_t unHeight,
                                   const TextureCreateInfo& info) {
    const TextureFlags_t flags = info.flags;
    const EFormat eFormat = TextureFormatToDXGI(info.eFormat);
    VR_ASSERT_MSG(!(flags.bRenderable && flags.bDepthStencil),
                  "!(pCreateInfo->flags.bRenderable && pCreateInfo->flags.bDepthStencil)");
    VR_ASSERT_MSG(!flags.bDepthStencil || IsDXGIDepthFormat(eFormat),
                  "IsDepthFormatDXGI( eTextureFormatConcrete )");
    VR_ASSERT_MSG(!(flags.bSharedKeyedMutex && flags.bShareable),
                  "bSharedKeyedMutex and bShareable are mutually exclusive on D3D11. Failed to "
                  "create texture.");
    // The texture is stored typeless unless bTypedFormat is set, so that CreateViews can choose a
    // linear or an sRGB view of the same memory. bCPUWrite is tested before bCPURead for usage and
    // access, so it wins when both are set. A bCPURead texture gets no shader resource flag, as
    // D3D11 staging resources take no bind flags. With only bRenderable set, the result is Default
    // usage, ShaderResource with RenderTarget, and no CPU access.
    return {
        .unWidth = unWidth,
        .unHeight = unHeight,
        .unMipLevels = info.unMipLevels,
        .unArraySize = info.unArraySize,
        .eFormat = flags.bTypedFormat ? eFormat : DXGIFormatToTypeless(eFormat),
        .unSampleCount = info.unSampleCount,
        .eUsage = flags.bCPUWrite  ? gpu::EUsage::Dynamic
                  : flags.bCPURead ? gpu::EUsage::Staging
                                   : gpu::EUsage::Default,
        .unBindFlags = FlagIf(!flags.bCPURead, gpu::Bind_ShaderResource) |
                       FlagIf(flags.bRenderable, gpu::Bind_RenderTarget) |
                       FlagIf(flags.bUnorderedAccess, gpu::Bind_UnorderedAccess) |
                       FlagIf(flags.bDepthStencil, gpu::Bind_DepthStencil),
        .unCpuAccessFlags =
            flags.bCPUWrite ? gpu::CpuAccess_Write : FlagIf(flags.bCPURead, gpu::CpuAccess_Read),
        .unMiscFlags = FlagIf(flags.bShareable, gpu::Misc_Shared) |
                       FlagIf(flags.bSharedNTHandle, gpu::Misc_SharedNTHandle) |
                       FlagIf(flags.bSharedKeyedMutex, gpu::Misc_SharedKeyedMutex),
    };
}

// Writes the whole description next to the result code, since the code alone does not say which of
// the usage, bind or misc flags the device refused.
void LogCreationFailure(const gpu::TextureDesc_t& desc, gpu::EResult eResult) {
    LogWithLevel(LogLevel_Error,
                 "Failed CreateTexture2D with 0x%X\n\tw=%d, h=%d, format=%d\n\tArraySize=%d, "
                 "Usage=%d, SampleDesc.Count=%d\n\tCPUAccessFlags=%X, BindFlags=%X, MiscFlags=%X",
                 uint32_t(eResult), desc.unWidth, desc.unHeight, int(desc.eFormat),
                 desc.unArraySize, int(desc.eUsage), desc.unSampleCount, desc.unCpuAccessFlags,
                 desc.unBindFlags, desc.unMiscFlags);
    if (eResult == gpu::EResult::DeviceLost)
        LogWithLevel(LogLevel_Error, "DXGI_ERROR_DEVICE_REMOVED");
}

/// Video formats are viewed as their luma plane, or as their packed pairs of pixels.
EFormat GetViewFormat(EFormat eFormat) {
    // In YUY2 four bytes hold two pixels, so a row of 1920 pixels is seen as 960 RGBA texels, and
    // the shader has to unpack them.
    return eFormat == EFormat::NV12   ? EFormat::R8_UNorm
           : eFormat == EFormat::YUY2 ? EFormat::R8G8B8A8_UNorm
                                      : eFormat;
}

/// A view that fails is left out.
void CreateViews(gpu::IDevice& device, D3D11Texture& texture) {
    const TextureCreateInfo& info = texture.createInfo;
    gpu::ITexture& native = *texture.pTexture;
    const EFormat eFormat = GetViewFormat(TextureFormatToDXGI(info.eFormat));

    // A depth texture gets this one view and nothing else, so calls that look for its shader
    // resource or render target view find none.
    if (info.flags.bDepthStencil) {
        texture.pDepthStencilView = device.CreateDepthStencilView(native, {.eFormat = eFormat});
        if (!texture.pDepthStencilView)
            LogWithLevel(LogLevel_Error, "Failed to create DepthStencilView for texture %s\n",
                         info.pchDebugName ? info.pchDebugName : "UNNAMED");
        return;
    }
    // Matches DescribeTexture, which gives a bCPURead texture no shader resource flag. The view
    // covers one slice, even when unArraySize is larger.
    if (!info.flags.bCPURead)
        texture.pShaderResourceView =
            device.CreateShaderResourceView(native, {.eFormat = eFormat, .unSliceCount = 1});
    if (info.flags.bRenderable) {
        texture.pRenderTargetView = device.CreateRenderTargetView(native, {.eFormat = eFormat});
        if (!texture.pRenderTargetView) {
            LogWithLevel(LogLevel_Error, "Failed to create RTV for texture\n");
            VR_ASSERT(false);
        }
    }
    if (info.flags.bUnorderedAccess) {
        // Unordered access never converts to sRGB.
        const EFormat eLinear = gpu::GetFormatInfo(eFormat)->eKind == gpu::EFormatKind::sRGB
                                    ? TypedFormatFromTypeless(DXGIFormatToTypeless(eFormat), true)
                                    : eFormat;
        // For an sRGB format the detour through typeless gives the linear member of the family, so
        // R8G8B8A8 in sRGB becomes R8G8B8A8_UNorm. A shader that writes here must encode the
        // values itself if an sRGB view is to read them back correctly.
        texture.pUnorderedAccessView =
            device.CreateUnorderedAccessView(native, {.eFormat = eLinear});
    }
}

// Starts from the existing view's description, so that the format and the slice stay as they were
// and only the mip range narrows.
gpu::ViewDesc_t GetMipViewDesc(const gpu::IView& view, uint32_t unMipLevel) {
    gpu::ViewDesc_t desc = view.GetDesc();
    desc.unFirstMip = unMipLevel;
    desc.unMipCount = 1;
    return desc;
}

/// The typed format that a texture is drawn or read in.
EFormat GetTypedFormat(const D3D11Texture& texture) {
    if (texture.pRenderTargetView)
        return texture.pRenderTargetView->GetDesc().eFormat;
    if (texture.pShaderResourceView)
        return texture.pShaderResourceView->GetDesc().eFormat;
    // Without either view, as with a staging texture, the requested format serves. When that is
    // Unknown, a typed format is derived from the native texture's own.
    const EFormat eFormat = TextureFormatToDXGI(texture.createInfo.eFormat);
    return eFormat != EFormat::Unknown
               ? eFormat
               : TypedFormatFromTypeless(texture.pTexture->GetDesc().eFormat, false);
}

} // namespace

// A null pCreateInfo leaves the defaults of TextureCreateInfo. A texture that the device refuses
// gives null, but a view that fails only leaves its member empty, so code that needs a view has to
// check for it.
IVRRenderer::Texture* CD3D11VRRenderer::CreateTexture(uint32_t unWidth, uint32_t unHeight,
                                                      const TextureCreateInfo* pCreateInfo) {
    auto pTexture = std::make_unique<D3D11Texture>();
    pTexture->unWidth = unWidth;
    pTexture->unHeight = unHeight;
    TextureCreateInfo& info = pTexture->createInfo;
    if (pCreateInfo)
        info = *pCreateInfo;

    const gpu::TextureDesc_t desc = DescribeTexture(unWidth, unHeight, info);
    gpu::EResult eResult = gpu::EResult::Failed;
    pTexture->pTexture = m_pDevice->CreateTexture(desc, &eResult);
    if (!pTexture->pTexture) {
        LogCreationFailure(desc, eResult);
        return nullptr;
    }
    // Read back from the texture, as the device settles the final counts. In D3D11 a request for 0
    // mip levels means the full chain, so a 256x256 texture would end up with 9.
    info.unSampleCount = pTexture->pTexture->GetDesc().unSampleCount;
    info.unMipLevels = pTexture->pTexture->GetDesc().unMipLevels;

    CreateViews(*m_pDevice, *pTexture);
    if (info.pchDebugName)
        pTexture->pTexture->SetDebugName(info.pchDebugName);
    return pTexture.release();
}

// Makes a second wrapper on the same native texture, with its shader resource and render target
// views cut down to one mip level. A missing native texture, a level past the last one or a view
// that fails gives null.
IVRRenderer::Texture* CD3D11VRRenderer::GetTextureLOD(Texture* pTexture, uint32_t unMipLevel) {
    gpu::ITexture* pNative = GetNative(pTexture);
    if (!pNative)
        return nullptr;

    auto pLevel = std::make_unique<D3D11Texture>(*pTexture->AsD3D11());
    if (auto& pView = pLevel->pShaderResourceView) {
        pView = m_pDevice->CreateShaderResourceView(*pNative, GetMipViewDesc(*pView, unMipLevel));
        if (!pView) {
            LogWithLevel(LogLevel_Error, "Failed to create SRV for texture lod=%d", unMipLevel);
            return nullptr;
        }
    }
    if (auto& pView = pLevel->pRenderTargetView) {
        pView = m_pDevice->CreateRenderTargetView(*pNative, GetMipViewDesc(*pView, unMipLevel));
        if (!pView) {
            LogWithLevel(LogLevel_Error, "Failed to create RTV for texture lod=%d", unMipLevel);
            return nullptr;
        }
    }

    const gpu::TextureDesc_t& desc = pNative->GetDesc();
    if (unMipLevel >= desc.unMipLevels)
        return nullptr;
    // The size is worked out from the native texture, because pTexture may itself stand for a
    // smaller level. Level 2 of a 1024x512 texture is 256x128.
    pLevel->unWidth = GetMipSize(desc.unWidth, unMipLevel);
    pLevel->unHeight = GetMipSize(desc.unHeight, unMipLevel);
    // Dividing by the mip count recovers the slice, since D3D11 numbers all levels of one slice
    // before the next. With 5 mips, subresource 10 is level 0 of slice 2, and asking for level 3
    // gives 3 + 2 * 5 = 13. ReadTexture and WriteTextureToFile use this number.
    pLevel->unSubresource =
        gpu::GetSubresource(unMipLevel, pLevel->unSubresource / desc.unMipLevels, desc.unMipLevels);
    return pLevel.release();
}

IVRRenderer::Texture* CD3D11VRRenderer::ImportTextureFromNativeTexture(void* pNativeTexture,
                                                                       vr::EColorSpace eColorSpace,
                                                                       uint32_t unMipLevel,
                                                                       uint32_t unArraySlice) {
    if (!pNativeTexture)
        return nullptr;
    // The cast checks nothing, so the pointer has to be a gpu::ITexture, such as GetNativeTexture
    // returns.
    gpu::ITexture& native = *static_cast<gpu::ITexture*>(pNativeTexture);
    const EFormat eFormat = native.GetDesc().eFormat;
    // Only ColorSpace_Linear asks for the linear member of a typeless family; Auto counts as not
    // linear here. GetViewFormat comes last, so that it sees the typed format.
    return WrapNativeTexture(
        native,
        GetViewFormat(TypedFormatFromTypeless(eFormat, eColorSpace == vr::ColorSpace_Linear)),
        unMipLevel, unArraySlice);
}

// The import paths for textures end here. The wrapper gets the views that the native bind flags
// allow. Its size and subresource are those of level 0, and unMipLevel only picks the level of the
// render target view.
IVRRenderer::Texture* CD3D11VRRenderer::WrapNativeTexture(gpu::ITexture& native,
                                                          EFormat eViewFormat, uint32_t unMipLevel,
                                                          uint32_t unArraySlice) {
    const gpu::TextureDesc_t& desc = native.GetDesc();
    // A texture that is not an array has only slice 0, so unArraySlice is ignored for it.
    const uint32_t unSlice = desc.unArraySize > 1 ? unArraySlice : 0;

    auto pTexture = std::make_unique<D3D11Texture>();
    pTexture->pTexture = &native;
    pTexture->unWidth = desc.unWidth;
    pTexture->unHeight = desc.unHeight;
    pTexture->unSubresource = gpu::GetSubresource(0, unSlice, desc.unMipLevels);
    pTexture->createInfo = {
        .eFormat = TextureFormatFromDXGI(desc.eFormat),
        .unSampleCount = desc.unSampleCount,
        .unArraySize = desc.unArraySize,
        .flags = {.bShareable = bool(desc.unMiscFlags & gpu::Misc_Shared),
                  .bRenderable = bool(desc.unBindFlags & gpu::Bind_RenderTarget),
                  .bSharedNTHandle = bool(desc.unMiscFlags & gpu::Misc_SharedNTHandle),
                  .bSharedKeyedMutex = bool(desc.unMiscFlags & gpu::Misc_SharedKeyedMutex)},
    };

    // Returning through this lets the unique_ptr free the wrapper, so one with only some of its
    // views never reaches the caller.
    const auto fail = [](const char* pchCall) {
        LogWithLevel(LogLevel_Error,
                     "Failed calling %s() in CD3D11VRRenderer::ImportTextureFromNativeTexture()!\n",
                     pchCall);
        return nullptr;
    };
    gpu::ViewDesc_t view{.eFormat = eViewFormat, .unFirstSlice = unSlice, .unSliceCount = 1};
    if ((desc.unBindFlags & gpu::Bind_ShaderResource) && desc.eFormat != EFormat::NV12) {
        pTexture->pShaderResourceView = m_pDevice->CreateShaderResourceView(native, view);
        if (!pTexture->pShaderResourceView)
            return fail("CreateShaderResourceView");
    }
    if (desc.unBindFlags & gpu::Bind_RenderTarget) {
        // Set after the shader resource view is made, so the level applies to drawing only.
        // Multisampled textures have a single level in D3D11, so another index would make the view
        // fail.
        view.unFirstMip = desc.unSampleCount > 1 ? 0 : unMipLevel;
        pTexture->pRenderTargetView = m_pDevice->CreateRenderTargetView(native, view);
        if (!pTexture->pRenderTargetView)
            return fail("CreateRenderTargetView");
    }
    return pTexture.release();
}

IVRRenderer::Texture* CD3D11VRRenderer::ImportTextureFromSharedHandle(uint64_t ulSharedHandle,
                                                                      vr::EColorSpace eColorSpace,
                                                                      uint32_t unMipLevel,
                                                                      uint32_t unArraySlice,
                                                                      const char* pchDebugName) {
    // This reference ends with the call, so the wrapper has to hold one of its own to keep the
    // opened texture alive.
    gpu::CRef<gpu::ITexture> pNative;
    if (!OpenSharedResourceHandle(*m_pDevice, ulSharedHandle, pNative))
        return nullptr;
    if (pchDebugName)
        pNative->SetDebugName(pchDebugName);
    return ImportTextureFromNativeTexture(pNative.Get(), eColorSpace, unMipLevel, unArraySlice);
}

// Gives a shader the values as they are stored, without sRGB decoding. Unlike
// ImportTextureFromSharedHandle it takes no colour space, and it views level 0.
IVRRenderer::Texture* CD3D11VRRenderer::ImportStoredTextureFromSharedHandle(uint64_t ulSharedHandle,
                                                                            uint32_t unArraySlice) {
    gpu::CRef<gpu::ITexture> pNative;
    if (!OpenSharedResourceHandle(*m_pDevice, ulSharedHandle, pNative))
        return nullptr;
    const EFormat eFormat = pNative->GetDesc().eFormat;
    EFormat eStored = TypedFormatFromTypeless(eFormat, true);
    // A format that is already typed as sRGB has to go through typeless to come back as the linear
    // member. The inner test keeps the first choice when the result is still typeless.
    if (gpu::GetFormatInfo(eFormat)->eKind == gpu::EFormatKind::sRGB) {
        const EFormat eUNorm = TypedFormatFromTypeless(DXGIFormatToTypeless(eFormat), true);
        if (gpu::GetFormatInfo(eUNorm)->eKind != gpu::EFormatKind::Typeless)
            eStored = eUNorm;
    }
    return WrapNativeTexture(*pNative, GetViewFormat(eStored), 0, unArraySlice);
}

IVRRenderer::Texture*
CD3D11VRRenderer::ImportTextureFromNativeRenderTarget(void* pNativeRenderTarget) {
    if (!pNativeRenderTarget)
        return nullptr;
    // Only the view is known, so the native texture and the size are not filled in. ClearTexture
    // and SetRenderTargets need no more than the view, while reading and copying need the native
    // texture.
    auto* pTexture = new D3D11Texture;
    pTexture->createInfo.flags.bRenderable = true;
    pTexture->pRenderTargetView = static_cast<gpu::IRenderTargetView*>(pNativeRenderTarget);
    return pTexture;
}

uint64_t CD3D11VRRenderer::GetTextureSharedHandle(Texture* pTexture) {
    const gpu::ITexture* pNative = GetNative(pTexture);
    return pNative ? pNative->GetSharedHandle() : 0;
}

void* CD3D11VRRenderer::GetNativeTexture(Texture* pTexture) {
    return GetNative(pTexture);
}

bool CD3D11VRRenderer::TextureRequiresGammaConversion(Texture* pTexture,
                                                      vr::EColorSpace eColorSpace) {
    constexpr EFormat k_linearByDefault[] = {
        EFormat::R32G32B32A32_Float, EFormat::R32G32B32_Float, EFormat::R16G16B16A16_Float,
        EFormat::R16G16B16A16_UNorm, EFormat::R10G10B10A2_UNorm};

    const gpu::IView* pView = GetNative(pTexture, &D3D11Texture::pShaderResourceView);
    if (!pView)
        return false;
    const EFormat eFormat = pView->GetDesc().eFormat;
    // Sampling through an sRGB view already decodes, and a second conversion would darken the
    // picture.
    if (gpu::GetFormatInfo(eFormat)->eKind == gpu::EFormatKind::sRGB)
        return false;
    const gpu::ITexture* pNative = GetNative(pTexture);
    // The memory holds sRGB values but the view hands them out raw, so the shader has to convert,
    // whatever eColorSpace says.
    if (pNative && gpu::GetFormatInfo(pNative->GetDesc().eFormat)->eKind == gpu::EFormatKind::sRGB)
        return true;
    if (eColorSpace == vr::ColorSpace_Linear)
        return false;
    // Auto with R8G8B8A8_UNorm gives true and Auto with R16G16B16A16_Float gives false. An
    // explicit colour space other than linear gives true for both, as the list counts only for
    // Auto.
    return eColorSpace != vr::ColorSpace_Auto || !std::ranges::count(k_linearByDefault, eFormat);
}

void CD3D11VRRenderer::UpdateTexture(Texture* pTexture, const void* pPixels, uint32_t unSubresource,
                                     bool) {
    if (gpu::ITexture* pNative = GetNative(pTexture))
        GetCurrentContext().UpdateTexture(*pNative, unSubresource, nullptr, pPixels, 0);
}

void CD3D11VRRenderer::CopyTextureRegion(Texture* pDest, uint32_t unDestX, uint32_t unDestY,
                                         Texture* pSource, uint32_t unSourceX, uint32_t unSourceY,
                                         uint32_t unWidth, uint32_t unHeight) {
    gpu::ITexture* pTo = GetNative(pDest);
    gpu::ITexture* pFrom = GetNative(pSource);
    // The right and bottom edges are exclusive: a 64x32 region at (16, 8) gives the box 16, 8, 80,
    // 40.
    const gpu::Box_t box{unSourceX, unSourceY, unSourceX + unWidth, unSourceY + unHeight};
    if (pTo && pFrom)
        GetCurrentContext().CopyTextureRegion(*pTo, 0, unDestX, unDestY, *pFrom, 0, &box);
}

// The caller has to step from row to row by *punRowPitch, which may be larger than the width times
// the pixel size. A failed map hands out a null pointer and a pitch of 0.
bool CD3D11VRRenderer::MapTexture(Texture* pTexture, uint32_t, void** ppData,
                                  uint32_t* punRowPitch) {
    gpu::ITexture* pNative = GetNative(pTexture);
    if (!pNative || !ppData || !punRowPitch)
        return false;

    gpu::Mapped_t mapped;
    // WriteDiscard gives memory with undefined contents, so the caller must write every pixel it
    // needs. D3D11 allows it on dynamic textures, which here means those made with bCPUWrite.
    if (m_pImmediateContext->Map(*pNative, 0, gpu::EMapType::WriteDiscard, mapped) !=
        gpu::EResult::Ok)
        mapped = {};
    *ppData = mapped.pData;
    *punRowPitch = mapped.unRowPitch;
    return mapped.pData != nullptr;
}

bool CD3D11VRRenderer::UnmapTexture(Texture* pTexture, void** ppData) {
    gpu::ITexture* pNative = GetNative(pTexture);
    if (!pNative)
        return false;

    m_pImmediateContext->Unmap(*pNative, 0);
    // The memory behind the caller's pointer is gone after Unmap, so the pointer is cleared.
    // Passing null is logged, but the unmap has been done and still returns true.
    if (ppData)
        *ppData = nullptr;
    else
        LogWithLevel(LogLevel_Error, "CD3D11VRRenderer::UnampTexture: dangling data pointer\n");
    return true;
}

void CD3D11VRRenderer::ClearTexture(Texture* pTexture, const float* pflColor, bool) {
    if (auto* pView = GetNative(pTexture, &D3D11Texture::pRenderTargetView)) {
        // Stays all zeros when pflColor is null. Otherwise pflColor has to point to as many floats
        // as Color_t holds.
        gpu::Color_t color{};
        if (pflColor)
            std::copy_n(pflColor, color.size(), color.begin());
        GetCurrentContext().ClearRenderTarget(*pView, color);
    }
    // 1.0 is the far end of the depth range, which fits the LessEqual test in
    // CreateDepthStencilState: the first thing drawn at a pixel passes.
    if (auto* pView = GetNative(pTexture, &D3D11Texture::pDepthStencilView))
        GetCurrentContext().ClearDepthStencil(*pView, 1.0f, 0);
}

void CD3D11VRRenderer::KeepTexture(Texture* pTexture) {
    if (auto* pView = GetNative(pTexture, &D3D11Texture::pRenderTargetView))
        GetCurrentContext().KeepRenderTarget(*pView);
}

void CD3D11VRRenderer::ResolveTexture(Texture* pSource, Texture* pDest,
                                      uint32_t unDestSubresource) {
    gpu::ITexture* pFrom = GetNative(pSource);
    gpu::ITexture* pTo = GetNative(pDest);
    // A resolve needs a typed format and the destination may be stored typeless, so GetTypedFormat
    // supplies one, from the destination's views if it has them.
    if (pFrom && pTo)
        GetCurrentContext().ResolveSubresource(*pTo, unDestSubresource, *pFrom, 0,
                                               GetTypedFormat(*pDest->AsD3D11()));
}

void CD3D11VRRenderer::ReadTexture(Texture* pTexture, void* pDest, size_t unDestSize) {
    // The wrapper's own subresource is read, so a wrapper from GetTextureLOD gives its level and
    // an imported one gives its slice.
    if (gpu::ITexture* pNative = GetNative(pTexture); pNative && pDest)
        ReadSubresource(*pNative, pTexture->AsD3D11()->unSubresource,
                        {static_cast<uint8_t*>(pDest), unDestSize});
}

void CD3D11VRRenderer::WriteTextureToFile(Texture* pTexture, const char* pchFileName) {
    gpu::ITexture* pNative = GetNative(pTexture);
    if (!pNative) {
        LogInfo("Not writing %s because the texture was null", pchFileName);
        return;
    }
    const D3D11Texture& texture = *pTexture->AsD3D11();
    // A typeless native format would not say how to read the pixels, so the typed one goes along
    // with them.
    WriteSubresourceToPNG(*pNative, texture.unSubresource, GetTypedFormat(texture), pchFileName);
}
