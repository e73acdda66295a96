#pragma once

#include <volk.h>

/// The swap chains behind CVulkanVRRenderer::ImportTextureFromNativeRenderTarget, by output index.
/// The provider keeps its images and presents them.
class IVulkanOutputProvider {
public:
    /// The textures of this output live as long as the renderer.
    static constexpr int32_t k_nPrimaryOutput = 1;

    struct Image_t {
        uint64_t ulHandle; ///< tells it from every other image of every output
        VkImage image;
        VkImageView view;
        VkFormat eFormat;
        VkExtent2D extent;
    };

    /// Makes the output's next image current; the semaphore is signalled when it can be drawn to.
    virtual bool AcquireNextImage(int32_t nOutput, VkSemaphore semaphore) = 0;
    virtual Image_t GetCurrentImage(int32_t nOutput) = 0;

protected:
    ~IVulkanOutputProvider() = default;
};
