#pragma once

#include "support/gpu/picture.h"
#include "support/openxr/xrapplication.h"

/// An application's side of one graphics API.
class IGraphics {
public:
    static constexpr uint32_t k_unSize = 64;

    virtual ~IGraphics() = default;

    /// Fills a layer of a square colour image that has been waited for, top row first.
    virtual void Paint(XrSwapchain swapchain, uint32_t unIndex, uint32_t unLayer,
                       const support::Pixels& pixels) = 0;
    /// Fails the test unless the image is ready to be drawn into.
    virtual void UseDepth(XrSwapchain, uint32_t /*unIndex*/) {}

    const void* pBinding = nullptr;
    int64_t nColorFormat = 0;
    int64_t nDepthFormat = 0;

protected:
    template <class Image>
    static Image GetImage(XrSwapchain swapchain, uint32_t unIndex) {
        std::vector images(3, support::Typed<Image>());
        uint32_t unCount;
        XR_CHECK(xrEnumerateSwapchainImages(
            swapchain, images.size(), &unCount,
            reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data())));
        return images.at(unIndex);
    }
};

/// A swapchain of square images of IGraphics::k_unSize, one sample and one mip level.
inline XrSwapchainCreateInfo DescribeSquareSwapchain(int64_t nFormat, XrSwapchainUsageFlags ulUsage,
                                                     uint32_t unArraySize = 1,
                                                     XrSwapchainCreateFlags flags = 0) {
    return support::Typed<XrSwapchainCreateInfo>({.createFlags = flags,
                                                  .usageFlags = ulUsage,
                                                  .format = nFormat,
                                                  .sampleCount = 1,
                                                  .width = IGraphics::k_unSize,
                                                  .height = IGraphics::k_unSize,
                                                  .faceCount = 1,
                                                  .arraySize = unArraySize,
                                                  .mipCount = 1});
}

std::unique_ptr<IGraphics> CreateVulkan(support::CXrApplication& app);
std::unique_ptr<IGraphics> CreateOpenGL(support::CXrApplication& app);
std::unique_ptr<IGraphics> CreateOpenGLOverXcb(support::CXrApplication& app);
std::unique_ptr<IGraphics> CreateD3D11(support::CXrApplication& app);
std::unique_ptr<IGraphics> CreateD3D12(support::CXrApplication& app);
