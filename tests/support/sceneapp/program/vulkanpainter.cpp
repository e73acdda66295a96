/*
 * Paints patches into one Vulkan image for each eye and hands that image out as a texture to
 * submit. Resize builds the render pass, images and framebuffers, and has to come before the first
 * Paint. Paint records the patches as clears within the render pass, submits them and returns
 * without waiting for the GPU to finish. Each eye has its own command buffer and fence, so one eye
 * can be recorded while the other's work still runs.
 */
#include "support/sceneapp/program/painter.h"
#include "support/vulkan/vulkanapplication.h"

#include <bit>
#include <cmath>

namespace {

// The image, its view, the render pass and the texture data all name this format and have to
// agree. Writing to it encodes linear values as sRGB, which ToClearColor allows for.
constexpr VkFormat k_eFormat = VK_FORMAT_R8G8B8A8_SRGB;

// Throws on anything but VK_SUCCESS, so also on positive status codes such as VK_TIMEOUT.
void Check(VkResult eResult) {
    if (eResult != VK_SUCCESS)
        throw std::runtime_error("Vulkan error " + std::to_string(eResult));
}

/// A clear takes linear values, and the patches hold what is to be stored.
VkClearColorValue ToClearColor(support::Rgba_t color) {
    // The inverse of the sRGB encoding, with its linear part near black. A byte of 128 becomes
    // about 0.216, which the format stores as 128 again; passed on as 0.502, it would be stored as
    // about 188.
    const auto decode = [](uint8_t ucValue) {
        const float flValue = ucValue / 255.0f;
        return flValue <= 0.04045f ? flValue / 12.92f : std::pow((flValue + 0.055f) / 1.055f, 2.4f);
    };
    // Alpha is linear in an sRGB format, so it is only scaled.
    return {{decode(color.r), decode(color.g), decode(color.b), color.a / 255.0f}};
}

class CVulkanPainter final : public IPainter {
public:
    CVulkanPainter(bool bValidate, const std::string& sLayer);
    ~CVulkanPainter() override;

    void Resize(const CanvasSize_t& size) override;
    vr::Texture_t Paint(vr::EVREye eEye, std::span<const Patch_t> patches) override;

private:
    // The command buffer and the fence last as long as the painter; the rest is replaced at each
    // Resize. Paint returns a pointer to the data member, so an Eye_t must not move while a
    // texture is in use.
    struct Eye_t {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
        vr::VulkanTextureData_t data{};
    };

    void CreateRenderPass();
    void CreateImage(Eye_t& eye);
    void DestroyImages();
    void Record(const Eye_t& eye, std::span<const Patch_t> patches);

    // Declared first because the initializer of m_device reads it, and so that it is destroyed
    // after the other members.
    support::CVulkanApplication m_vk;
    const VkDevice m_device = m_vk.GetQueue().device;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    // Depends on the sample count, so Resize makes it anew along with the images.
    VkRenderPass m_pass = VK_NULL_HANDLE;
    std::array<Eye_t, 2> m_eyes;
    CanvasSize_t m_size;
};

CVulkanPainter::CVulkanPainter(bool bValidate, const std::string& sLayer)
    : m_vk(bValidate, sLayer) {
    // The reset flag lets vkBeginCommandBuffer discard an earlier recording, which Paint relies on
    // each time it reuses an eye's buffer.
    const VkCommandPoolCreateInfo pool{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                       .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                       .queueFamilyIndex = m_vk.GetQueue().unQueueFamily};
    Check(m_vk->vkCreateCommandPool(m_device, &pool, nullptr, &m_pool));

    const VkCommandBufferAllocateInfo commands{.sType =
                                                   VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                               .commandPool = m_pool,
                                               .commandBufferCount = 1};
    // Created signalled, since the first Paint waits for a fence that no submission has used yet
    // and would otherwise wait forever.
    const VkFenceCreateInfo fence{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO,
                                  .flags = VK_FENCE_CREATE_SIGNALED_BIT};
    for (Eye_t& eye : m_eyes) {
        Check(m_vk->vkAllocateCommandBuffers(m_device, &commands, &eye.commands));
        Check(m_vk->vkCreateFence(m_device, &fence, nullptr, &eye.done));
    }
}

// DestroyImages comes first because it waits for the device to be idle; only then may the fences
// and the pool go. Destroying the pool also frees the command buffers.
CVulkanPainter::~CVulkanPainter() {
    DestroyImages();
    for (const Eye_t& eye : m_eyes)
        m_vk->vkDestroyFence(m_device, eye.done, nullptr);
    m_vk->vkDestroyCommandPool(m_device, m_pool, nullptr);
}

// The order matters: the size feeds the render pass and the images, and the framebuffers need the
// finished render pass. On the first call, DestroyImages meets only null handles.
void CVulkanPainter::Resize(const CanvasSize_t& size) {
    DestroyImages();
    m_size = size;
    CreateRenderPass();
    for (Eye_t& eye : m_eyes)
        CreateImage(eye);
}

// The old contents are dropped at the start of each pass: the initial layout is left at zero,
// which is undefined, and nothing is loaded. The patches therefore have to cover the whole
// picture. The store operation is also left at zero, which means that the result is kept.
void CVulkanPainter::CreateRenderPass() {
    // A submitted image is in the layout for being copied from.
    const VkAttachmentDescription attachment{.format = k_eFormat,
                                             .samples = VkSampleCountFlagBits(m_size.unSamples),
                                             .loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                             .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                             .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                             .finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
    const VkAttachmentReference target{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkSubpassDescription subpass{.colorAttachmentCount = 1, .pColorAttachments = &target};

    constexpr VkPipelineStageFlags k_unDraw = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    constexpr VkPipelineStageFlags k_unCopy = VK_PIPELINE_STAGE_TRANSFER_BIT;
    constexpr VkAccessFlags k_unWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // The first dependency holds the new drawing, and the layout change before it, back until
    // earlier copies and drawing on the queue are done. The second makes the finished colours
    // visible to copies that follow. Only writes are named as source accesses, because a preceding
    // read needs ordering but no flush.
    const VkSubpassDependency dependencies[] = {
        {VK_SUBPASS_EXTERNAL, 0, k_unCopy | k_unDraw, k_unDraw, k_unWrite, k_unWrite},
        {0, VK_SUBPASS_EXTERNAL, k_unDraw, k_unCopy, k_unWrite, VK_ACCESS_TRANSFER_READ_BIT}};
    const VkRenderPassCreateInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                      .attachmentCount = 1,
                                      .pAttachments = &attachment,
                                      .subpassCount = 1,
                                      .pSubpasses = &subpass,
                                      .dependencyCount = std::size(dependencies),
                                      .pDependencies = dependencies};
    Check(m_vk->vkCreateRenderPass(m_device, &info, nullptr, &m_pass));
}

// Builds one eye's chain of image, memory, view and framebuffer, each step needing the one before.
// Expects m_size and m_pass to be up to date.
void CVulkanPainter::CreateImage(Eye_t& eye) {
    const VkImageCreateInfo image{.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                  .imageType = VK_IMAGE_TYPE_2D,
                                  .format = k_eFormat,
                                  .extent = {m_size.unWidth, m_size.unHeight, 1},
                                  .mipLevels = 1,
                                  .arrayLayers = 1,
                                  .samples = VkSampleCountFlagBits(m_size.unSamples),
                                  .usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                           VK_IMAGE_USAGE_SAMPLED_BIT};
    Check(m_vk->vkCreateImage(m_device, &image, nullptr, &eye.image));

    VkMemoryRequirements needs;
    m_vk->vkGetImageMemoryRequirements(m_device, eye.image, &needs);
    // Takes the lowest memory type that the image allows: bits 0110 give index 1. Nothing here
    // maps the memory, so it need not be visible to the CPU.
    const VkMemoryAllocateInfo memory{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                      .allocationSize = needs.size,
                                      .memoryTypeIndex =
                                          uint32_t(std::countr_zero(needs.memoryTypeBits))};
    Check(m_vk->vkAllocateMemory(m_device, &memory, nullptr, &eye.memory));
    // The memory has to be bound before a view is made. The offset is 0 because each image has an
    // allocation to itself.
    Check(m_vk->vkBindImageMemory(m_device, eye.image, eye.memory, 0));

    const VkImageViewCreateInfo view{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                                     .image = eye.image,
                                     .viewType = VK_IMAGE_VIEW_TYPE_2D,
                                     .format = k_eFormat,
                                     .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
    Check(m_vk->vkCreateImageView(m_device, &view, nullptr, &eye.view));
    const VkFramebufferCreateInfo framebuffer{.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                              .renderPass = m_pass,
                                              .attachmentCount = 1,
                                              .pAttachments = &eye.view,
                                              .width = m_size.unWidth,
                                              .height = m_size.unHeight,
                                              .layers = 1};
    Check(m_vk->vkCreateFramebuffer(m_device, &framebuffer, nullptr, &eye.framebuffer));

    const VulkanQueueData_t& queue = m_vk.GetQueue();
    // Filled anew at each Resize, since the image handle, size and sample count change with it.
    eye.data = {.ulImage = reinterpret_cast<uint64_t>(eye.image),
                .pDevice = m_device,
                .pPhysicalDevice = queue.physicalDevice,
                .pInstance = queue.instance,
                .pQueue = queue.queue,
                .unQueueFamilyIndex = queue.unQueueFamily,
                .unWidth = m_size.unWidth,
                .unHeight = m_size.unHeight,
                .unFormat = k_eFormat,
                .unSampleCount = m_size.unSamples};
}

// Waits until the GPU is done with the images, then destroys users before what they use. Each
// handle is exchanged for null, which Vulkan ignores when destroying, so a repeated call does no
// harm.
void CVulkanPainter::DestroyImages() {
    m_vk->vkDeviceWaitIdle(m_device);
    for (Eye_t& eye : m_eyes) {
        m_vk->vkDestroyFramebuffer(m_device, std::exchange(eye.framebuffer, {}), nullptr);
        m_vk->vkDestroyImageView(m_device, std::exchange(eye.view, {}), nullptr);
        m_vk->vkDestroyImage(m_device, std::exchange(eye.image, {}), nullptr);
        m_vk->vkFreeMemory(m_device, std::exchange(eye.memory, {}), nullptr);
    }
    m_vk->vkDestroyRenderPass(m_device, std::exchange(m_pass, {}), nullptr);
}

// Clears rectangles of the attachment, which needs neither pipeline nor shaders. The clears take
// effect in the order of the span. Each rectangle has to lie within the render area and must not
// be empty.
void CVulkanPainter::Record(const Eye_t& eye, std::span<const Patch_t> patches) {
    // One-time, because each Paint records the buffer afresh before it submits it.
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    Check(m_vk->vkBeginCommandBuffer(eye.commands, &begin));
    const VkRenderPassBeginInfo pass{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                     .renderPass = m_pass,
                                     .framebuffer = eye.framebuffer,
                                     .renderArea = {{0, 0}, {m_size.unWidth, m_size.unHeight}}};
    m_vk->vkCmdBeginRenderPass(eye.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    for (const Patch_t& patch : patches) {
        const VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {ToClearColor(patch.color)}};
        const VkClearRect rect{
            {{int32_t(patch.x), int32_t(patch.y)}, {patch.unWidth, patch.unHeight}}, 0, 1};
        m_vk->vkCmdClearAttachments(eye.commands, 1, &clear, 1, &rect);
    }
    m_vk->vkCmdEndRenderPass(eye.commands);
    Check(m_vk->vkEndCommandBuffer(eye.commands));
}

// The returned texture points into m_eyes, so it holds only while the painter lives, and its image
// only until the next Resize.
vr::Texture_t CVulkanPainter::Paint(vr::EVREye eEye, std::span<const Patch_t> patches) {
    Eye_t& eye = m_eyes[eEye];
    // The eye's previous commands may still be running, and a pending command buffer must not be
    // recorded again. This also limits each eye to one submission in flight.
    Check(m_vk->vkWaitForFences(m_device, 1, &eye.done, VK_TRUE, UINT64_MAX));
    // A fence has to be unsignalled when it is submitted. It is reset only after the wait, which
    // would otherwise never end.
    Check(m_vk->vkResetFences(m_device, 1, &eye.done));
    Record(eye, patches);

    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                              .commandBufferCount = 1,
                              .pCommandBuffers = &eye.commands};
    Check(m_vk->vkQueueSubmit(m_vk.GetQueue().queue, 1, &submit, eye.done));
    return {&eye.data, vr::TextureType_Vulkan, vr::ColorSpace_Auto};
}

} // namespace

std::unique_ptr<IPainter> CreateVulkanPainter(bool bValidate, const std::string& sLayer) {
    return std::make_unique<CVulkanPainter>(bValidate, sLayer);
}
