/*
 * Carries out the OpenXR swapchain calls on a swapchain of the composition client. Init creates
 * that swapchain and must succeed first, as the other methods rely on m_pSwapchain. After that the
 * images go round by index: acquiring and waiting both wait on the client for one, and releasing
 * gives it back and may ask for the next.
 */
#include "appcore/openxr/bindings/zentra/swapchainzentra.h"

#include "appcore/openxr/bindings/vulkan/imageusage.h"
#include "appcore/openxr/core/arguments.h"

// Only single-faced images are taken, so a cube map with its 6 faces is refused before anything is
// created.
XrResult CQxrSwapchainZentra::Init(const XrSwapchainCreateInfo& info) {
    if (info.faceCount != 1)
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to create zentra swapchain: Unsupported number of faces: %d\n",
                         info.faceCount);
    m_pSwapchain =
        m_client.CreateSwapchain({GetImageCount(), info.width, info.height,
                                  m_client.GetInteropDevice().GetVkFormatFromAPIFormat(info.format),
                                  ToVkImageUsage(info.usageFlags), info.sampleCount, info.arraySize,
                                  "XR Swapchain-" + std::to_string(m_ulHandle)});
    return m_pSwapchain ? XR_SUCCESS
                        : QXR_ERROR(XR_ERROR_LIMIT_REACHED,
                                    "CQxrSwapchainZentra::Init: failed to create swapchain");
}

XrResult CQxrSwapchainZentra::EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                                              XrSwapchainImageBaseHeader* pImages) {
    const auto indices = std::views::iota(0u, GetImageCount());
    if (m_bVulkan)
        return Enumerate(
            indices, unCapacity, punCount, reinterpret_cast<XrSwapchainImageVulkanKHR*>(pImages),
            [this](auto& element, uint32_t unIndex) {
                element.image = static_cast<VkImage>(m_pSwapchain->GetAPIImage(unIndex));
            });
    return Enumerate(
        indices, unCapacity, punCount, reinterpret_cast<XrSwapchainImageD3D11KHR*>(pImages),
        [this](auto& element, uint32_t unIndex) {
            element.texture = static_cast<gpu::ITexture*>(m_pSwapchain->GetAPIImage(unIndex));
        });
}

// The result of the wait is dropped, so an image that is not ready yet does not fail the acquire;
// OnWait reports that with XR_TIMEOUT_EXPIRED.
XrResult CQxrSwapchainZentra::OnAcquire(uint32_t unIndex) {
    // The host has usually let go by now, and this is the call that may use the application's
    // queue.
    m_client.WaitImage(*m_pSwapchain, unIndex, {});
    return XR_SUCCESS;
}

XrResult CQxrSwapchainZentra::OnWait(uint32_t unIndex, std::chrono::milliseconds timeout) {
    return m_client.WaitImage(*m_pSwapchain, unIndex, timeout) ? XR_SUCCESS : XR_TIMEOUT_EXPIRED;
}

XrResult CQxrSwapchainZentra::OnRelease(uint32_t unIndex) {
    m_client.ReleaseImage(*m_pSwapchain, unIndex);
    // The following image is asked for ahead of its own acquire, wrapping at the end: with 3
    // images, releasing 2 asks for (2 + 1) % 3 = 0. A static swapchain is acquired just once, so
    // nothing follows.
    if (!IsStatic())
        m_client.AcquireImage(*m_pSwapchain, (unIndex + 1) % GetImageCount());
    return XR_SUCCESS;
}
