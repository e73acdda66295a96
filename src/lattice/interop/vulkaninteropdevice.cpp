/*
 * Lends textures of a separate sharing device to a Vulkan application. Import brings the texture's
 * memory into the application's device; after that, BeginDrawing and EndDrawing pass ownership to
 * and fro with barriers on the application's own queue. At the end of drawing a Vulkan fence
 * follows the release barrier, the sharing context waits for that fence, and the shared fence is
 * signalled after it. So reaching the shared value means that the Vulkan work is done as well.
 */
#include "gpu/interop.h"
#include "lattice/interop/interopdevice.h"
#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"

namespace lattice {
namespace {

/// The textures are made on a device of our own, and imported into the application's.
class CVulkanInteropDevice final : public IVkInteropDevice {
public:
    CVulkanInteropDevice(gpu::IDevice& sharingDevice, const CVkDevice& application)
        : IVkInteropDevice(sharingDevice), m_queue(application.GetGraphicsQueue()) {}

    bool Init() {
        // The renderer works on the application's own queue. Vulkan wants access to a queue to be
        // synchronized, so the application must not submit to it on another thread during these
        // calls.
        return m_functions.Load(m_queue.instance, m_queue.device) &&
               m_renderer.Init({.graphics = m_queue});
    }

    VkFormat GetVkFormatFromAPIFormat(int64_t nFormat) const override { return VkFormat(nFormat); }
    std::unique_ptr<CInteropImage> CreateImage(gpu::TextureDesc_t desc) override;

    // Lets an image write m_vk->vkDestroyImage for a Vulkan function and m_vk.SubmitFence for a
    // method of this class.
    const VulkanFunctions_t* operator->() const { return &m_functions; }
    const VulkanQueueData_t& GetQueue() const { return m_queue; }

    void SubmitBarrier(const VkImageMemoryBarrier& barrier) {
        if (!m_renderer.GetCurrentCommandBuffer())
            m_renderer.BeginCommandBuffer();
        if (const VkCommandBuffer commands = m_renderer.GetCurrentCommandBuffer())
            m_functions.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                                             nullptr, 1, &barrier);
        // SubmitFence relies on this flush: its fence covers only what has already reached the
        // queue.
        m_renderer.Flush();
    }

    /// The fence signals when all that has been submitted is done.
    void SubmitFence(VkFence fence) {
        // Vulkan forbids resetting a fence that a queue still has pending. The wait in
        // BeginDrawing rules that out for the image's next round.
        m_functions.vkResetFences(m_queue.device, 1, &fence);
        m_functions.vkQueueSubmit(m_queue.queue, 0, nullptr, fence);
    }

private:
    const VulkanQueueData_t m_queue;
    VulkanFunctions_t m_functions{};
    CVulkanVRRenderer m_renderer;
};

class CVulkanInteropImage final : public CInteropImage {
public:
    CVulkanInteropImage(CVulkanInteropDevice& vk, gpu::IDevice& sharingDevice,
                        const gpu::TextureDesc_t& desc)
        : CInteropImage(sharingDevice, desc), m_vk(vk), m_device(vk.GetQueue().device),
          m_eFormat(gpu::ToVkFormat(desc.eFormat)) {}

    ~CVulkanInteropImage() override {
        // An image given up in the middle of drawing is released first, so that the wait below
        // also covers its last barrier.
        if (m_bDrawing)
            EndDrawing();
        // Import makes m_drawn last, so when it is set m_pFence exists too. The wait also outlasts
        // the callback that EndDrawing gave to the sharing context, which uses this object. After
        // a failed Import there is nothing to wait for.
        if (m_drawn)
            m_pFence->WaitForValue(m_ulFenceValue, gpu::k_infinite);
        m_vk->vkDestroyFence(m_device, m_drawn, nullptr);
        m_vk->vkDestroyImage(m_device, m_imported.image, nullptr);
        m_vk->vkFreeMemory(m_device, m_imported.memory, nullptr);
    }

    bool Import() {
        const VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr,
                                      VK_FENCE_CREATE_SIGNALED_BIT};
        // Each step runs only if those before it succeeded, and the destructor clears up after a
        // partial import. The sharing device has to be idle before its texture is taken over.
        return IsValid() && GetContext().WaitForIdle() == gpu::EResult::Ok &&
               gpu::ImportIntoVulkan({m_device, vkGetDeviceProcAddr}, *m_pTexture, m_imported) ==
                   VK_SUCCESS &&
               m_vk->vkCreateFence(m_device, &fence, nullptr, &m_drawn) == VK_SUCCESS;
    }

    void* GetAPIImage() const override { return m_imported.image; }

    void BeginDrawing() override {
        // Until then the sharing device may be waiting for m_drawn, which is about to be reset.
        m_pFence->WaitForValue(m_ulFenceValue, gpu::k_infinite);
        ChangeOwner(gpu::EOwnership::Acquire);
    }

    uint64_t EndDrawing() override {
        ChangeOwner(gpu::EOwnership::Release);
        // The order matters: barrier, Vulkan fence, the sharing context's wait, then the shared
        // signal. A signal ahead of the wait could let the host read an unfinished image.
        m_vk.SubmitFence(m_drawn);
        GetContext().WaitForExternal(
            [this](gpu::Timeout_t timeout) { return WaitUntilDrawn(timeout); });
        return CInteropImage::EndDrawing();
    }

private:
    /// The application has it as an attachment.
    void ChangeOwner(gpu::EOwnership eChange) {
        // On acquire the image ends up in the attachment layout, on release it starts from it; the
        // barrier's other layout stays as MakeOwnershipBarrier set it.
        VkImageMemoryBarrier barrier = gpu::MakeOwnershipBarrier(
            eChange, m_vk.GetQueue().unQueueFamily, m_imported.image, m_eFormat);
        (eChange == gpu::EOwnership::Acquire ? barrier.newLayout : barrier.oldLayout) =
            IsDepthFormat(m_eFormat) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                     : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        m_vk.SubmitBarrier(barrier);
        m_bDrawing = eChange == gpu::EOwnership::Acquire;
    }

    /// A lost device has finished.
    bool WaitUntilDrawn(gpu::Timeout_t timeout) const {
        return m_vk->vkWaitForFences(m_device, 1, &m_drawn, VK_TRUE, timeout.count()) != VK_TIMEOUT;
    }

    // The device has to outlive its images, since their destructor still calls through it.
    CVulkanInteropDevice& m_vk;
    const VkDevice m_device;
    const VkFormat m_eFormat;
    gpu::Imported_t m_imported;
    VkFence m_drawn = VK_NULL_HANDLE; ///< Follows the latest release.
    bool m_bDrawing = false;
};

std::unique_ptr<CInteropImage> CVulkanInteropDevice::CreateImage(gpu::TextureDesc_t desc) {
    auto pImage = std::make_unique<CVulkanInteropImage>(*this, *m_pSharingDevice, desc);
    return pImage->Import() ? std::move(pImage) : nullptr;
}

} // namespace

std::unique_ptr<IVkInteropDevice> CreateVulkanInteropDevice(const CVkDevice& device) {
    // On the same adapter as the application's device, because memory cannot be shared this way
    // between different ones.
    const gpu::CRef<gpu::IDevice> pSharingDevice =
        gpu::CreateDevice({.ulAdapterLuid = device.GetPhysicalDevice().ulLuid});
    if (!pSharingDevice)
        return nullptr;
    auto pDevice = std::make_unique<CVulkanInteropDevice>(*pSharingDevice, device);
    return pDevice->Init() ? std::move(pDevice) : nullptr;
}

} // namespace lattice
