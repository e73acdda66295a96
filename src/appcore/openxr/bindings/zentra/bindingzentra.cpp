#include "appcore/openxr/bindings/zentra/bindingzentra.h"

#include "appcore/openxr/backends/zentra/requirementszentra.h"
#include "appcore/openxr/bindings/direct3d/bindingd3d.h"
#include "appcore/openxr/bindings/zentra/swapchainzentra.h"

#define FAIL(result, format, ...)                                                                  \
    QXR_ERROR(result, "CQxrGraphicsBindingZentra::%s: " format, __func__ __VA_OPT__(, ) __VA_ARGS__)

XrResult CQxrGraphicsBindingZentra::Init(const XrBaseInStructure& graphicsBinding) {
    m_bVulkan = graphicsBinding.type == XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR;
    if (!m_bVulkan && graphicsBinding.type != XR_TYPE_GRAPHICS_BINDING_D3D11_KHR)
        return FAIL(XR_ERROR_VALIDATION_FAILURE, "unsupported graphics binding type: %d",
                    graphicsBinding.type);
    if (!m_client.Initialize())
        return FAIL(XR_ERROR_RUNTIME_FAILURE, "Failed to initialize composition client!");

    const XrResult eResult =
        m_bVulkan
            ? InitVulkan2(reinterpret_cast<const XrGraphicsBindingVulkan2KHR&>(graphicsBinding))
            : InitD3D11(reinterpret_cast<const XrGraphicsBindingD3D11KHR&>(graphicsBinding));
    if (XR_FAILED(eResult))
        return FAIL(eResult, "failed graphics API specific initialization");
    std::erase_if(m_formats, [this](int64_t nFormat) {
        return !m_client.GetInteropDevice().IsTextureFormatSupported(nFormat);
    });
    return XR_SUCCESS;
}

XrResult CQxrGraphicsBindingZentra::InitD3D11(const XrGraphicsBindingD3D11KHR& binding) {
    if (!binding.device)
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    if (!m_client.InitDevice(*binding.device))
        return FAIL(XR_ERROR_RUNTIME_FAILURE, "failed to initialize D3D11 composition client");
    m_formats = ProbeSwapchainFormats(*binding.device);
    return XR_SUCCESS;
}

XrResult CQxrGraphicsBindingZentra::InitVulkan2(const XrGraphicsBindingVulkan2KHR& binding) {
    std::optional<lattice::CVkDevice> vulkan =
        m_requirements.GetVulkanInstanceInfo(binding.instance);
    if (!vulkan)
        return FAIL(
            XR_ERROR_VALIDATION_FAILURE,
            "Unable to find provided instance that was created using xrCreateVulkanInstance");
    if (!vulkan->UsePhysicalDevice(binding.physicalDevice))
        return XR_ERROR_RUNTIME_FAILURE;
    const auto extensions = m_requirements.GetVulkanDeviceInfo(binding.device);
    QXR_VALIDATE(extensions && vulkan->UseDevice(binding.device, *extensions));
    if (vulkan->GetGraphicsQueue().unQueueFamily != binding.queueFamilyIndex)
        return FAIL(XR_ERROR_VALIDATION_FAILURE, "invalid vulkan queue family index");
    if (!m_client.InitDevice(*vulkan))
        return FAIL(XR_ERROR_RUNTIME_FAILURE, "failed to initialize Vulkan2 composition client");

    m_formats = {VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_B8G8R8A8_UNORM,
                 VK_FORMAT_R8G8B8A8_SRGB,     VK_FORMAT_R32G32B32A32_SFLOAT,
                 VK_FORMAT_R32G32B32_SFLOAT,  VK_FORMAT_R16G16B16A16_SFLOAT,
                 VK_FORMAT_D32_SFLOAT,        VK_FORMAT_D16_UNORM,
                 VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT};
    return XR_SUCCESS;
}

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingZentra::CreateSwapchain(CQxrSession& session,
                                           const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainZentra>(session, info, *this);
}
