#pragma once

#include "appcore/openxr/bindings/tandrilbinding.h"
#include "outside/openxrplatform.h"
#include "vrcommon/vrrenderer/ownedresource.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"

/// A Vulkan session of the Tandril back-end. All of its work runs on the application's own queue,
/// during the calls in which OpenXR lets the runtime use that.
class CQxrGraphicsBindingVulkanTandril final : public IXrBindingTandril {
public:
    struct Image_t {
        COwnedTexture pTexture;
        vr::VulkanTextureArrayData_t description{};
    };

    XrResult Init(const XrBaseInStructure& graphicsBinding) override;
    std::span<const int64_t> GetSwapchainFormats() const override;
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;
    XrResult OnBeginFrame() override;
    vr::Texture_t GetBlankTexture() override;

    /// Without a texture on failure.
    Image_t CreateImage(uint32_t unWidth, uint32_t unHeight, const TextureCreateInfo& info);
    bool CanCreateImage(uint32_t unWidth, uint32_t unHeight, const TextureCreateInfo& info) const {
        return m_renderer.CanCreateTexture(unWidth, unHeight, info);
    }
    void DestroyImage(Image_t& image);
    /// Submits the barrier at once.
    void Transition(const Image_t& image, VkImageLayout eLayout);

private:
    /// Calls `record` with a command buffer open, and submits that.
    template <class Record>
    void RunCommands(Record record);

    vr::VulkanDevice_t m_device{};
    bool m_bDeviceHandedOver = false;
    std::mutex m_rendererMutex;
    CVulkanVRRenderer m_renderer;
    Image_t m_blank;
};
