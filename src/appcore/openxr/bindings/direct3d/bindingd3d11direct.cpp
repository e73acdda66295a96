/*
 * Lets a Direct3D 11 application draw into textures that the headset's driver allocates, and hands
 * the driver's own handles back at submission. A swapchain's Init has the driver make a set and
 * opens its textures on the application's device. The application is given the opened textures,
 * while a submission carries a record of handles with an image index. Colour is presented first,
 * and depth is then written into that same record.
 */
#include "appcore/openxr/bindings/direct3d/bindingd3d11direct.h"

#include "appcore/core/clientobjects.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/vrrenderer/textureformats.h"

#include <algorithm>

namespace {

class CQxrSwapchainD3D11Direct final : public CQxrSwapchainTandril {
public:
    CQxrSwapchainD3D11Direct(CQxrSession& session, const XrSwapchainCreateInfo& info,
                             gpu::IDevice& device)
        : CQxrSwapchainTandril(session, info), m_device(device) {}

    XrResult Init(const XrSwapchainCreateInfo& info) override {
        QXR_TRY(CheckD3D11FaceCount(info));
        // The sample count is packed into one value with the array size, so a count above the mask
        // would not fit its bits.
        if (info.sampleCount > vr::SwapTextureSetDesc_t::k_unSampleMask)
            return XR_ERROR_FEATURE_UNSUPPORTED;
        // A typeless format lets the application make views of related formats, say the sRGB and
        // the linear one of the same layout.
        return m_set.Create(
            m_device,
            {info.width, info.height, uint32_t(DXGIFormatToTypeless(gpu::EFormat(info.format))),
             vr::SwapTextureSetDesc_t::PackSamples(info.sampleCount, info.arraySize)},
            GetImageCount());
    }

    XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                             XrSwapchainImageBaseHeader* pImages) override {
        return EnumerateTextures<XrSwapchainImageD3D11KHR>(m_set.GetTextures(), unCapacity,
                                                           punCount, pImages);
    }

    PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) override {
        gpu::IObject* pTexture = m_set.GetTextures()[image.unImageIndex].Get();
        CQxrInstance::GetClientObjects().sceneMixer.GetSharedTextures().TouchSyncTexture(pTexture);
        // Starting a fresh record drops the depth handles of an earlier frame, so a layer without
        // depth does not carry old ones. The returned pointer leads to this member, which the next
        // call overwrites.
        m_presented = {.unIndex = image.unImageIndex};
        std::ranges::copy(m_set.GetHandles().rulTextures, m_presented.rulColor);
        return {&m_presented, vr::TextureType_SharedTextureSet};
    }

    XrResult GetPresentableDepthTexture(const LayerImage_t& image,
                                        PresentableTexture_t& color) override {
        // The colour texture must come from GetPresentableTexture of this class, since its handle
        // is taken for that record. The record has one index for both sets, so colour at image 1
        // with depth at image 2 is refused.
        auto& record = *static_cast<vr::SharedTextureSet_t*>(color.texture.pHandle);
        if (record.unIndex != image.unImageIndex)
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                             "Depth and color textures sets out of sync.");
        std::ranges::copy(m_set.GetHandles().rulTextures, record.rulDepth);
        return XR_SUCCESS;
    }

private:
    gpu::IDevice& m_device;
    CDriverTextureSet m_set;
    vr::SharedTextureSet_t m_presented{};
};

} // namespace

CDriverTextureSet::~CDriverTextureSet() {
    vr::IVRDriverDirectInternal* pDriver = vr_internal::VRDriverDirectInternal();
    // The first handle stands for the whole set, and a zero there means that no set was made.
    if (pDriver && m_handles.rulTextures[0])
        pDriver->DestroySwapTextureSet(m_handles.rulTextures[0]);
}

XrResult CDriverTextureSet::Create(gpu::IDevice& device, const vr::SwapTextureSetDesc_t& desc,
                                   uint32_t unCount) {
    vr_internal::VRDriverDirectInternal()->CreateSwapTextureSet(desc, &m_handles);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        gpu::CRef<gpu::ITexture> pTexture =
            device.OpenSharedTexture(m_handles.rulTextures[unIndex]);
        // The textures opened so far stay in the list, and the destructor still gives the whole
        // set back to the driver.
        if (!pTexture)
            return FailD3D11Image(unIndex);
        m_textures.push_back(std::move(pTexture));
    }
    return XR_SUCCESS;
}

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingD3D11Direct::CreateSwapchain(CQxrSession& session,
                                                const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainD3D11Direct>(session, info, GetDevice());
}

vr::Texture_t CQxrGraphicsBindingD3D11Direct::GetBlankTexture() {
    // Made at the first call and not tried again: if the first texture could not be opened, the
    // list stays empty and the handle returned is null.
    if (!m_blank)
        m_blank.emplace().Create(
            GetDevice(),
            {k_unBlankSize, k_unBlankSize, uint32_t(gpu::EFormat::R8G8B8A8_UNorm_sRGB), 1}, 1);
    const TextureList& textures = m_blank->GetTextures();
    gpu::IObject* pTexture = textures.empty() ? nullptr : textures.front().Get();
    return {pTexture, vr::TextureType_DirectX, vr::ColorSpace_Auto};
}
