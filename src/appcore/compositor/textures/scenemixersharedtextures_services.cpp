/*
 * Opens shared textures for the application as shader views, OpenGL textures or pixels in memory.
 * Views are made on the device behind the caller's object, while OpenGL and the pixel reads go
 * through the sharing device by way of OpenOnSharingDevice. The members' mutex guards the view
 * cache, the OpenGL state and that device. A view from GetSharedTextureView belongs to the cache
 * and goes back through ReleaseSharedTextureView; one from CreateSharedTextureView belongs to the
 * caller.
 */
#include "appcore/compositor/textures/sharedtexturemembers.h"
#include "vrcommon/images/image.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/log.h"

#include <algorithm>

using gpu::EFormat;

namespace {

// Takes a device or anything made by one, and gives null for a null pointer or another kind of
// object. The result carries no reference of its own.
gpu::IDevice* GetDeviceOf(void* pDeviceOrResource) {
    auto* pObject = static_cast<gpu::IObject*>(pDeviceOrResource);
    if (const auto* pChild = dynamic_cast<gpu::IDeviceChild*>(pObject))
        return &pChild->GetDevice();
    return dynamic_cast<gpu::IDevice*>(pObject);
}

/// The top level as it is stored; empty on failure.
std::vector<uint8_t> ReadTexels(gpu::ITexture& texture) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    std::vector<uint8_t> texels(
        gpu::GetPackedPitch(desc.eFormat, desc.unWidth, desc.unHeight).ulSlice);
    // Clearing makes an empty vector the sign of failure, which the callers can test without a
    // second result.
    if (!ReadSubresource(texture, 0, texels))
        texels.clear();
    return texels;
}

} // namespace

// Call with the mutex held. A zero handle is turned away before the sharing device is asked for,
// and failure shows as a null texture.
gpu::CRef<gpu::ITexture>
CSceneMixerSharedTextures::Members_t::OpenOnSharingDevice(vr::SharedTextureHandle_t ulTexture) {
    gpu::CRef<gpu::ITexture> pTexture;
    if (ulTexture && GetSharingD3D11Device())
        OpenSharedResourceHandle(*pSharingDevice, ulTexture, pTexture);
    return pTexture;
}

bool CSceneMixerSharedTextures::GetSharedTextureView(vr::SharedTextureHandle_t ulTexture,
                                                     void* pDeviceOrResource, void** ppView) {
    gpu::IDevice* pDevice = GetDeviceOf(pDeviceOrResource);
    if (!pDevice || !ppView)
        return false;

    const std::scoped_lock lock(m_p->mutex);
    // The device is part of the key because a view works only on the device that made it: one
    // handle asked for on two devices takes two entries.
    auto found = std::ranges::find_if(m_p->views, [&](const Members_t::CachedView_t& cached) {
        return cached.ulTexture == ulTexture && &cached.pView->GetDevice() == pDevice;
    });
    if (found == m_p->views.end()) {
        gpu::CRef<gpu::ITexture> pTexture;
        if (!OpenSharedResourceHandle(*pDevice, ulTexture, pTexture))
            return false;
        // The format is fixed and not taken from the texture, so a texture that cannot be viewed
        // as this one makes the call fail, with nothing added to the cache.
        const auto pView =
            pDevice->CreateShaderResourceView(*pTexture, {.eFormat = EFormat::R8G8B8A8_UNorm_sRGB});
        if (!pView)
            return false;
        // Takes the position that insert gives back, as the old one may no longer be valid once
        // the container has grown.
        found = m_p->views.insert(found, {pView, ulTexture});
    }
    // The count stands for the callers, and the pointer handed out adds no reference. The entry
    // alone keeps the view alive, so two calls need two releases.
    ++found->unCount;
    *ppView = found->pView.Get();
    return true;
}

bool CSceneMixerSharedTextures::ReleaseSharedTextureView(void* pView,
                                                         vr::SharedTextureHandle_t* pulTexture) {
    // Found by its address alone, since a view that is released once too often is gone.
    const std::scoped_lock lock(m_p->mutex);
    const auto found = std::ranges::find(
        m_p->views, pView, [](const auto& cached) -> void* { return cached.pView.Get(); });
    if (found == m_p->views.end())
        return false;
    // Must be read before the erase below, which destroys the entry.
    if (pulTexture)
        *pulTexture = found->ulTexture;
    if (--found->unCount == 0)
        m_p->views.erase(found);
    return true;
}

bool CSceneMixerSharedTextures::CreateSharedTextureView(vr::SharedTextureHandle_t ulTexture,
                                                        void* pDeviceOrResource,
                                                        SharedTextureView_t& view) {
    gpu::IDevice* pDevice = GetDeviceOf(pDeviceOrResource);
    gpu::CRef<gpu::ITexture> pTexture;
    if (!pDevice || !OpenSharedResourceHandle(*pDevice, ulTexture, pTexture))
        return false;

    // A typeless format cannot be viewed as it is, so the view gets a typed one derived from it.
    // The caller is told the texture's own format, which may still be the typeless one.
    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    auto pView = pDevice->CreateShaderResourceView(
        *pTexture, {.eFormat = TypedFormatFromTypeless(desc.eFormat, false)});
    if (!pView)
        return false;
    // Detach hands the reference to the caller; without it the view would be freed on return.
    view = {pView.Detach(), desc.unWidth, desc.unHeight, uint32_t(desc.eFormat)};
    return true;
}

bool CSceneMixerSharedTextures::OpenSharedTextureGL(vr::SharedTextureHandle_t ulTexture,
                                                    uint32_t* punName, void** ppInterop) {
    if (!punName || !ppInterop)
        return false;
    *punName = 0;
    *ppInterop = nullptr;

    const std::scoped_lock lock(m_p->mutex);
    const gpu::CRef<gpu::ITexture> pTexture = m_p->OpenOnSharingDevice(ulTexture);
    // RegisterObject is given the handle along with the texture, so that UnregisterObject can name
    // it again on release. A null interop pointer is also the false result.
    if (pTexture && m_p->gl.Open())
        *ppInterop = m_p->gl.RegisterObject(*pTexture, ulTexture, *punName);
    return *ppInterop;
}

bool CSceneMixerSharedTextures::ReleaseSharedTextureGL(uint32_t unName, void* pInterop,
                                                       vr::SharedTextureHandle_t* pulTexture) {
    const std::scoped_lock lock(m_p->mutex);
    // The object is looked up by pInterop; of the name, only whether it is zero is passed on. A
    // handle of 0 means that nothing was released.
    const vr::SharedTextureHandle_t ulTexture = m_p->gl.UnregisterObject(pInterop, unName != 0);
    if (pulTexture)
        *pulTexture = ulTexture;
    return ulTexture != 0;
}

void CSceneMixerSharedTextures::LockGLSharedTexture(void* pInterop) {
    // The mutex covers this call only, not the time until the unlock, so other calls can run while
    // OpenGL reads the texture.
    const std::scoped_lock lock(m_p->mutex);
    m_p->gl.LockObject(pInterop);
}

void CSceneMixerSharedTextures::UnlockGLSharedTexture(void* pInterop) {
    const std::scoped_lock lock(m_p->mutex);
    m_p->gl.UnlockObject(pInterop);
}

bool CSceneMixerSharedTextures::ReadSharedTexturePixels(vr::SharedTextureHandle_t ulTexture,
                                                        std::span<uint8_t> destination) {
    const std::scoped_lock lock(m_p->mutex);
    const gpu::CRef<gpu::ITexture> pTexture = m_p->OpenOnSharingDevice(ulTexture);
    if (!pTexture)
        return false;

    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    const gpu::FormatInfo_t& format = *gpu::GetFormatInfo(desc.eFormat);
    // A block height of 1 means that the format is not block compressed, so the texels can go
    // straight to the destination.
    if (format.unBlockHeight == 1)
        return ReadSubresource(*pTexture, 0, destination);

    // Comparing families covers the typed variants too. Of the block formats only BC1 and BC3 are
    // unpacked, and the others give false.
    const bool bAlpha = format.eFamily == EFormat::BC3_Typeless;
    if (!bAlpha && format.eFamily != EFormat::BC1_Typeless)
        return false;
    const std::optional<Image_t> image =
        DecompressBlocks(ReadTexels(*pTexture), desc.unWidth, desc.unHeight, bAlpha);
    // A 256 by 256 texture unpacks to 256 * 256 * 4 = 262144 bytes. A larger destination is fine,
    // and its tail stays as it was.
    if (!image || image->pixels.size() > destination.size())
        return false;
    std::ranges::copy(image->pixels, destination.begin());
    return true;
}

bool CSceneMixerSharedTextures::ReadSharedTextureRows(vr::SharedTextureHandle_t ulTexture,
                                                      uint32_t unX, uint32_t unY, uint32_t unWidth,
                                                      uint32_t unRows,
                                                      std::span<uint8_t> destination) {
    constexpr size_t k_unPixelSize = 4;
    const std::scoped_lock lock(m_p->mutex);
    const gpu::CRef<gpu::ITexture> pTexture = m_p->OpenOnSharingDevice(ulTexture);
    if (!pTexture)
        return false;

    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    const gpu::FormatInfo_t& format = *gpu::GetFormatInfo(desc.eFormat);
    const size_t unRowSize = unWidth * k_unPixelSize;
    // The sums are made in 64 bits, since in 32 bits an unX of 0xFFFFFFFF plus a width of 2 would
    // wrap to 1 and pass.
    if (format.unBlockBytes != k_unPixelSize || format.unBlockWidth != 1 ||
        uint64_t{unX} + unWidth > desc.unWidth || uint64_t{unY} + unRows > desc.unHeight ||
        destination.size() < unRowSize * unRows)
        return false;

    // The whole top level is read back even for a single row, so the cost follows the texture's
    // size and not the rectangle's.
    const std::vector<uint8_t> texels = ReadTexels(*pTexture);
    if (texels.empty())
        return false;
    // In a texture 100 wide, with unX 10 and unY 5, row y = 2 starts at texel 7 * 100 + 10 = 710,
    // which is byte 2840.
    for (size_t y = 0; y < unRows; ++y)
        std::copy_n(texels.begin() + ((unY + y) * desc.unWidth + unX) * k_unPixelSize, unRowSize,
                    destination.begin() + y * unRowSize);
    return true;
}

bool CSceneMixerSharedTextures::GetSharedTextureSize(vr::SharedTextureHandle_t ulTexture,
                                                     uint32_t* punWidth, uint32_t* punHeight) {
    const std::scoped_lock lock(m_p->mutex);
    // An application may ask this of its own eye textures in every frame.
    gpu::CRef<gpu::ITexture> pTexture = m_p->sets.FindTexture(ulTexture);
    if (!pTexture)
        pTexture = m_p->OpenOnSharingDevice(ulTexture);
    if (!pTexture)
        return false;
    if (punWidth)
        *punWidth = pTexture->GetDesc().unWidth;
    if (punHeight)
        *punHeight = pTexture->GetDesc().unHeight;
    return true;
}

// Gives true for null as well. Do not use it on a view from GetSharedTextureView: that would take
// away the cache's own reference.
bool ReleaseNativeTextureHandle(void* pNativeObject) {
    if (pNativeObject)
        static_cast<gpu::IObject*>(pNativeObject)->Release();
    return true;
}

std::unique_ptr<vr::Texture_t> GetVRTextureFromSharedTexuture(vr::SharedTextureHandle_t ulTexture,
                                                              vr::ETextureType eType,
                                                              vr::EColorSpace eColorSpace) {
    // The handle's number itself travels in the pointer field. Nothing is opened or referenced, so
    // the result does not keep the texture alive.
    if (eType == vr::TextureType_DXGISharedHandle)
        return std::make_unique<vr::Texture_t>(
            vr::Texture_t{reinterpret_cast<void*>(ulTexture), eType, eColorSpace});
    LogWithLevel(LogLevel_Error,
                 "GetVRTextureFromSharedTexuture: unsupported target texture type %d\n", eType);
    return nullptr;
}
