#pragma once

#include "appcore/openxr/bindings/vulkan/bindingvulkan.h"

/// Images of the application's own device. They are attachments while it has them, and ready to be
/// copied from once it has released them.
class CQxrSwapchainVulkanTandril final : public CQxrSwapchainTandril {
public:
    CQxrSwapchainVulkanTandril(CQxrSession& session, const XrSwapchainCreateInfo& info,
                               CQxrGraphicsBindingVulkanTandril& binding)
        : CQxrSwapchainTandril(session, info), m_binding(binding) {}
    ~CQxrSwapchainVulkanTandril() override;

    XrResult Init(const XrSwapchainCreateInfo& info) override;
    XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                             XrSwapchainImageBaseHeader* pImages) override;
    bool HasFoveationState() const override { return true; }
    PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) override;

private:
    using Image_t = CQxrGraphicsBindingVulkanTandril::Image_t;

    bool IsDepth() const;
    XrResult OnAcquire(uint32_t unIndex) override;
    XrResult OnRelease(uint32_t unIndex) override;

    CQxrGraphicsBindingVulkanTandril& m_binding;
    std::vector<Image_t> m_images;
};
