/*
 * Takes the application's Direct3D device out of the session's graphics binding, keeps it, and
 * asks it once which swapchain formats it can serve. Init has to succeed before the device is
 * handed to swapchains. The two functions at the end give the Direct3D 11 swapchains common
 * refusals, each with its log message.
 */
#include "appcore/openxr/bindings/direct3d/bindingd3d.h"

using gpu::EFormat;

std::vector<int64_t> ProbeSwapchainFormats(const gpu::IDevice& device) {
    constexpr EFormat k_candidates[] = {
        EFormat::R8G8B8A8_UNorm_sRGB, EFormat::B8G8R8A8_UNorm_sRGB, EFormat::R32G32B32A32_Float,
        EFormat::R32G32B32_Float,     EFormat::R16G16B16A16_Float,  EFormat::R10G10B10A2_UNorm,
        EFormat::D32_Float,           EFormat::D16_UNorm,           EFormat::D24_UNorm_S8_UInt,
        EFormat::D32_Float_S8X24_UInt};
    constexpr uint32_t k_unColor = gpu::FormatSupport_Texture2D | gpu::FormatSupport_ShaderSample |
                                   gpu::FormatSupport_RenderTarget;

    std::vector<int64_t> formats;
    for (const EFormat eFormat : k_candidates) {
        const uint32_t unSupport = device.GetFormatSupport(eFormat);
        // A colour format must have all three abilities, while a depth format passes on its
        // depth-stencil bit alone. A colour format that can be drawn to but not sampled, for
        // example, is left out.
        if ((unSupport & k_unColor) == k_unColor || unSupport & gpu::FormatSupport_DepthStencil)
            formats.push_back(int64_t(eFormat));
    }
    return formats;
}

XrResult CQxrGraphicsBindingD3D::Init(const XrBaseInStructure& graphicsBinding) {
    // A type other than Direct3D 12's is read as the Direct3D 11 structure, so the caller must
    // pass one of these two.
    m_pDevice = graphicsBinding.type == XR_TYPE_GRAPHICS_BINDING_D3D12_KHR
                    ? reinterpret_cast<const XrGraphicsBindingD3D12KHR&>(graphicsBinding).device
                    : reinterpret_cast<const XrGraphicsBindingD3D11KHR&>(graphicsBinding).device;
    if (!m_pDevice)
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    m_formats = ProbeSwapchainFormats(*m_pDevice);
    return XR_SUCCESS;
}

XrResult CheckD3D11FaceCount(const XrSwapchainCreateInfo& info) {
    if (info.faceCount != 1)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "Failed to create d3d11 swapchain image: Unsupported number of faces: %d\n",
            info.faceCount);
    return XR_SUCCESS;
}

XrResult FailD3D11Image(uint32_t unIndex) {
    return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                     "Failed to create d3d11 swapchain image: failed to create %d\n", unIndex);
}
