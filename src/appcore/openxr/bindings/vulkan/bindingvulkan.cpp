#include "appcore/openxr/bindings/vulkan/bindingvulkan.h"

#include "appcore/core/clientobjects.h"
#include "appcore/openxr/bindings/vulkan/swapchainvulkan.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"

namespace {

constexpr int64_t k_formats[] = {VK_FORMAT_R8G8B8A8_SRGB,       VK_FORMAT_B8G8R8A8_SRGB,
                                 VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                 VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_A2B10G10R10_UNORM_PACK32,
                                 VK_FORMAT_D32_SFLOAT,          VK_FORMAT_D16_UNORM,
                                 VK_FORMAT_D24_UNORM_S8_UINT,   VK_FORMAT_D32_SFLOAT_S8_UINT};

} // namespace

XrResult CQxrGraphicsBindingVulkanTandril::Init(const XrBaseInStructure& graphicsBinding) {
    const auto& binding = reinterpret_cast<const XrGraphicsBindingVulkanKHR&>(graphicsBinding);
    if (!binding.instance || !binding.physicalDevice || !binding.device)
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;

    VkQueue queue = VK_NULL_HANDLE;
    if (VulkanFunctions_t functions{}; functions.Load(binding.instance, binding.device))
        functions.vkGetDeviceQueue(binding.device, binding.queueFamilyIndex, binding.queueIndex,
                                   &queue);
    if (!queue)
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to init vulkan binding: failed to get queue\n");

    m_device = {binding.instance, binding.physicalDevice, binding.device, queue,
                binding.queueFamilyIndex};
    if (!m_renderer.Init({.graphics = {binding.instance, binding.device, binding.physicalDevice,
                                       queue, binding.queueFamilyIndex}}))
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to init vulkan binding: renderer init error\n");
    // Its images are shared through a Vulkan instance and a device of the client's own, which take
    // a while to make: now, before the session waits for a compositor that may still be starting,
    // on the adapter that the server names for the headset, as the compositor does.
    uint64_t ulAdapterLuid = 0;
    vr_internal::VRSystem()->GetOutputDevice(&ulAdapterLuid, vr::TextureType_DirectX, nullptr);
    CQxrInstance::GetClientObjects().sceneMixer.GetSharedTextures().PrepareVulkanSharing(
        ulAdapterLuid);
    return XR_SUCCESS;
}

std::span<const int64_t> CQxrGraphicsBindingVulkanTandril::GetSwapchainFormats() const {
    return k_formats;
}

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingVulkanTandril::CreateSwapchain(CQxrSession& session,
                                                  const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainVulkanTandril>(session, info, *this);
}

template <class Record>
void CQxrGraphicsBindingVulkanTandril::RunCommands(Record record) {
    const std::lock_guard lock(m_rendererMutex);
    if (!m_renderer.GetCurrentCommandBuffer())
        m_renderer.BeginCommandBuffer();
    record();
    m_renderer.Flush();
}

XrResult CQxrGraphicsBindingVulkanTandril::OnBeginFrame() {
    if (!std::exchange(m_bDeviceHandedOver, true))
        CQxrInstance::GetClientObjects().sceneMixer.GetSharedTextures().SetVulkanDeviceData(
            m_device);
    RunCommands([this] { m_renderer.InsertFrameEndMarker(m_renderer.GetCurrentCommandBuffer()); });
    return XR_SUCCESS;
}

CQxrGraphicsBindingVulkanTandril::Image_t
CQxrGraphicsBindingVulkanTandril::CreateImage(uint32_t unWidth, uint32_t unHeight,
                                              const TextureCreateInfo& info) {
    const std::lock_guard lock(m_rendererMutex);
    COwnedTexture pTexture(m_renderer, m_renderer.CreateTexture(unWidth, unHeight, &info));
    if (!pTexture)
        return {};

    // The renderer may have had to choose another depth format or sample count.
    const TextureCreateInfo& made = pTexture->createInfo;
    const vr::VulkanTextureData_t data{
        reinterpret_cast<uint64_t>(m_renderer.GetNativeTexture(pTexture)),
        m_device.pDevice,
        m_device.pPhysicalDevice,
        m_device.pInstance,
        m_device.pQueue,
        m_device.unQueueFamilyIndex,
        unWidth,
        unHeight,
        uint32_t(TextureFormatToVkFormat(made.eFormat)),
        made.unSampleCount};
    return {std::move(pTexture), {data, 0, info.unArraySize}};
}

void CQxrGraphicsBindingVulkanTandril::DestroyImage(Image_t& image) {
    const std::lock_guard lock(m_rendererMutex);
    // It then lives until these commands have run, which come after every use so far.
    if (!m_renderer.GetCurrentCommandBuffer())
        m_renderer.BeginCommandBuffer();
    image.pTexture.Reset();
}

void CQxrGraphicsBindingVulkanTandril::Transition(const Image_t& image, VkImageLayout eLayout) {
    RunCommands([&] { m_renderer.TransitionTexture(image.pTexture, eLayout); });
}

vr::Texture_t CQxrGraphicsBindingVulkanTandril::GetBlankTexture() {
    if (!m_blank.pTexture) {
        m_blank = CreateImage(k_unBlankSize, k_unBlankSize, {.pchDebugName = "BlankEyeBuffer"});
        if (!m_blank.pTexture)
            return {nullptr, vr::TextureType_Vulkan, vr::ColorSpace_Auto};
        RunCommands([this] { m_renderer.UpdateTexture(m_blank.pTexture, k_blankPixels.data()); });
        Transition(m_blank, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    }
    return {&m_blank.description, vr::TextureType_Vulkan, vr::ColorSpace_Auto};
}
