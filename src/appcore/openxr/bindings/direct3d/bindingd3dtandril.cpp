/*
 * Serves Direct3D 11 and 12 sessions with shareable textures created on the application's own
 * device. Init of a swapchain makes its images, the application gets them through EnumerateImages,
 * and at submission GetPresentableTexture wraps the chosen one in the form that its API needs: a
 * bare pointer for 11, a record with the queue for 12. Each binding also keeps a small blank
 * texture, which 11 makes on demand and 12 during Init.
 */
#include "appcore/openxr/bindings/direct3d/bindingd3dtandril.h"

#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/strings.h"

#include <cinttypes>

using namespace std::chrono_literals;

namespace {

/// An application's texture handles are pointers to the base class.
void* ToHandle(const gpu::CRef<gpu::ITexture>& pTexture) {
    // The conversion has to happen before the pointer becomes void*, because afterwards the type
    // is lost and the address could no longer be adjusted to the base class. Null stays null.
    return static_cast<gpu::IObject*>(pTexture.Get());
}

vr::D3D12TextureData_t MakeRecord(const gpu::CRef<gpu::ITexture>& pTexture) {
    // The record holds plain pointers and keeps nothing alive, so the texture must outlive its
    // use. The immediate context takes the place of the Direct3D 12 queue.
    return {ToHandle(pTexture), &pTexture->GetDevice().GetImmediateContext(), 0};
}

// Depth or colour binding is decided from the requested format, before it is turned typeless for
// the texture. A D32_Float image with sampled usage, for example, gets the shader resource and
// depth-stencil bits. The shader resource bit is set whatever the usage flags say, since the
// images are read when they are composed.
gpu::TextureDesc_t DescribeImage(const XrSwapchainCreateInfo& info) {
    const auto eFormat = gpu::EFormat(info.format);
    return {.unWidth = info.width,
            .unHeight = info.height,
            .unArraySize = info.arraySize,
            .eFormat = DXGIFormatToTypeless(eFormat),
            .unSampleCount = info.sampleCount,
            .unBindFlags =
                gpu::Bind_ShaderResource |
                (IsDXGIDepthFormat(eFormat) ? gpu::Bind_DepthStencil : gpu::Bind_RenderTarget) |
                (info.usageFlags & XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT
                     ? gpu::Bind_UnorderedAccess
                     : 0u),
            .unMiscFlags = gpu::Misc_Shared};
}

/// Image is the structure in which the application gets each texture.
template <class Image>
class CQxrSwapchainD3D : public CQxrSwapchainTandril {
public:
    CQxrSwapchainD3D(CQxrSession& session, const XrSwapchainCreateInfo& info, gpu::IDevice& device)
        : CQxrSwapchainTandril(session, info), m_device(device) {}

    XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                             XrSwapchainImageBaseHeader* pImages) override {
        return EnumerateTextures<Image>(m_textures, unCapacity, punCount, pImages);
    }

protected:
    gpu::IDevice& m_device;
    TextureList m_textures;
};

class CQxrSwapchainD3D11Tandril final : public CQxrSwapchainD3D<XrSwapchainImageD3D11KHR> {
public:
    using CQxrSwapchainD3D::CQxrSwapchainD3D;

    XrResult Init(const XrSwapchainCreateInfo& info) override {
        QXR_TRY(CheckD3D11FaceCount(info));
        for (uint32_t unIndex = 0; unIndex < GetImageCount(); ++unIndex) {
            // A failed creation leaves a null entry at the end of the list, so the images must not
            // be used once Init has failed.
            if (!m_textures.emplace_back(m_device.CreateTexture(DescribeImage(info))))
                return FailD3D11Image(unIndex);
            m_textures.back()->SetDebugName(
                FormatString("CQxrSwapchainImageD3D11Tandril%" PRId64 " %d", info.format, unIndex));
        }
        return XR_SUCCESS;
    }

    PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) override {
        return {ToHandle(m_textures[image.unImageIndex]), vr::TextureType_DirectX};
    }

private:
    XrResult OnRelease(uint32_t) override {
        // Direct3D 11 batches commands on the immediate context. Without the flush, the
        // application's drawing might still be waiting there when the shared texture is read
        // elsewhere.
        m_device.GetImmediateContext().Flush();
        return XR_SUCCESS;
    }
};

class CQxrSwapchainD3D12Tandril final : public CQxrSwapchainD3D<XrSwapchainImageD3D12KHR> {
public:
    using CQxrSwapchainD3D::CQxrSwapchainD3D;

    XrResult Init(const XrSwapchainCreateInfo& info) override {
        if (info.faceCount != 1)
            return QXR_ERROR(
                XR_ERROR_RUNTIME_FAILURE,
                "Failed to create D3D12 swapchain image: Unsupported number of faces: %d\n",
                info.faceCount);
        static std::atomic_flag s_warned;
        // The flag is touched only when both usage bits are absent, so a well-described swapchain
        // does not use up the one warning per process. A swapchain with only the colour attachment
        // bit triggers it and is still created, as DescribeImage makes it sampleable anyway.
        if (!(info.usageFlags &
              (XR_SWAPCHAIN_USAGE_SAMPLED_BIT | XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) &&
            !s_warned.test_and_set())
            LogWithLevel(LogLevel_Warning, "XR_SWAPCHAIN_USAGE_SAMPLED_BIT not specified with a "
                                           "non-depth stencil swapchain, assuming it is");

        gpu::TextureDesc_t desc = DescribeImage(info);
        desc.unMipLevels = info.mipCount;
        for (uint32_t unIndex = 0; unIndex < GetImageCount(); ++unIndex) {
            if (!m_textures.emplace_back(m_device.CreateTexture(desc)))
                return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE,
                                   "Failed to create D3D12 swapchain texture");
            m_textures.back()->SetDebugName(
                FormatString("CQxrSwapchainD3D12Tandril %" PRId64 " i%d", info.format, unIndex));
        }
        return XR_SUCCESS;
    }

    PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) override {
        // The handle returned is the address of this member, so it must not be a local, and a
        // second call changes what the first one's handle leads to.
        m_presented = MakeRecord(m_textures[image.unImageIndex]);
        return {&m_presented, vr::TextureType_DirectX12};
    }

private:
    vr::D3D12TextureData_t m_presented{};
};

} // namespace

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingD3D11Tandril::CreateSwapchain(CQxrSession& session,
                                                 const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainD3D11Tandril>(session, info, GetDevice());
}

vr::Texture_t CQxrGraphicsBindingD3D11Tandril::GetBlankTexture() {
    // While creation fails the pointer stays null, so the caller gets a null handle and the next
    // call tries again.
    if (!m_pBlank) {
        m_pBlank = GetDevice().CreateTexture({.unWidth = k_unBlankSize,
                                              .unHeight = k_unBlankSize,
                                              .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                              .unBindFlags = gpu::Bind_ShaderResource});
        if (m_pBlank)
            m_pBlank->SetDebugName("BlankEyeBuffer");
    }
    return {ToHandle(m_pBlank), vr::TextureType_DirectX, vr::ColorSpace_Auto};
}

XrResult CQxrGraphicsBindingD3D12Tandril::Init(const XrBaseInStructure& graphicsBinding) {
    QXR_TRY(CQxrGraphicsBindingD3D::Init(graphicsBinding));
    gpu::IContext& queue = GetDevice().GetImmediateContext();
    // The records and WaitForGpuIdle use the device's immediate context, so the session's queue
    // must be that very object. Work on another queue would be neither named nor waited for.
    if (reinterpret_cast<const XrGraphicsBindingD3D12KHR&>(graphicsBinding).queue != &queue)
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;

    // Made here because GetBlankTexture only returns the address of the record. The render target
    // bit is needed just for the clear below.
    m_pBlank = GetDevice().CreateTexture(
        {.unWidth = k_unBlankSize,
         .unHeight = k_unBlankSize,
         .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
         .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget});
    // A missing texture yields a null view, so the one check that follows covers both failures.
    const auto pView = m_pBlank ? GetDevice().CreateRenderTargetView(*m_pBlank) : nullptr;
    if (!pView)
        return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE, "Failed to create D3D12 blank texture\n");
    m_pBlank->SetDebugName("D3D12 Blank Texture");
    queue.ClearRenderTarget(*pView, {0, 0, 0, 1});
    m_blankRecord = MakeRecord(m_pBlank);
    // Waits while the view is still held, since the clear is only queued at this point.
    WaitForGpuIdle();
    return XR_SUCCESS;
}

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingD3D12Tandril::CreateSwapchain(CQxrSession& session,
                                                 const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainD3D12Tandril>(session, info, GetDevice());
}

XrResult CQxrGraphicsBindingD3D12Tandril::WaitForGpuIdle() {
    const std::lock_guard lock(GetLock());
    // The limit of two seconds keeps a hung GPU from blocking the caller, and the binding's lock,
    // for good.
    const gpu::EResult eResult = GetDevice().GetImmediateContext().WaitForIdle(2s);
    if (eResult == gpu::EResult::Ok)
        return XR_SUCCESS;
    return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE, "%s waiting for gpu to be finished.\n",
                       eResult == gpu::EResult::Timeout ? "Timed out" : "Failed");
}
