/*
 * Builds a Vulkan device of its own with everything the scene's draws need, then records those
 * draws into a single command buffer that is never submitted. Images and the constant buffer come
 * from the lender device as shared resources and are imported here. Record opens the command
 * buffer and render pass and leaves both open; Reset closes them and recycles the pool, so the two
 * must alternate. Failures during setup go through Require, while the recording calls are left
 * unchecked to keep the timed path bare.
 */
#include "rawvulkan.h"

#include "gpu/interop.h"
#include "support/barevulkan.h"

#include <stdexcept>

namespace {

using bench::Require;

constexpr VkFormat k_format = VK_FORMAT_R8G8B8A8_UNORM;
// A dynamic uniform offset must be a multiple of the device's minimum alignment, which Vulkan
// allows to be at most 256. A transform takes 64 bytes, so this stride fits on any device.
constexpr uint32_t k_unConstantsStride = 256;

// Both Info and Handle are deduced from the creation function alone. The type_identity_t keeps the
// last parameter out of deduction, which is what lets callers pass a braced initialiser without
// naming the struct.
template <typename Info, typename Handle>
Handle Create(VkResult (*pfnCreate)(VkDevice, const Info*, const VkAllocationCallbacks*, Handle*),
              VkDevice device, const std::type_identity_t<Info>& info) {
    Handle handle;
    Require(pfnCreate(device, &info, nullptr, &handle));
    return handle;
}

// Serves images and buffers alike; the caller picks the member of the result that matches the
// resource it passed.
gpu::Imported_t Borrow(VkDevice device, gpu::IResource& resource) {
    gpu::Imported_t imported;
    Require(gpu::ImportIntoVulkan({device, vkGetDeviceProcAddr}, resource, imported));
    return imported;
}

} // namespace

// The order matters: everything needs the device, and the pipeline is built from the render pass
// and the layout that the two middle steps leave in m_pass and m_layout.
CRawVulkanScene::CRawVulkanScene(gpu::IDevice& lender) {
    CreateDevice();
    CreatePass(lender);
    CreateSets(lender);
    CreatePipeline();
}

void CRawVulkanScene::CreateDevice() {
    const VkPhysicalDevice physicalDevice = bench::OpenFirstPhysicalDevice();
    const float flPriority = 1.0f;
    const char* pchExtension = VK_KHR_EXTERNAL_MEMORY_FD_EXTENSION_NAME;
    // The family index is left at zero here and in the command pool below, and the two must agree.
    // No queue is fetched, as nothing is submitted.
    const VkDeviceQueueCreateInfo queue{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                        .queueCount = 1,
                                        .pQueuePriorities = &flPriority};
    const VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                  .queueCreateInfoCount = 1,
                                  .pQueueCreateInfos = &queue,
                                  .enabledExtensionCount = 1,
                                  .ppEnabledExtensionNames = &pchExtension};
    Require(vkCreateDevice(physicalDevice, &info, nullptr, &m_device));
    // This points volk's global functions straight at this device's entry points, skipping the
    // loader's dispatch on each call. From here on those globals are valid for this device only.
    volkLoadDevice(m_device);

    // The pool is made without the flag for resetting single command buffers, so Reset has to
    // reset the pool as a whole.
    m_pool = Create(vkCreateCommandPool, m_device, {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO});
    const VkCommandBufferAllocateInfo allocation{.sType =
                                                     VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                                 .commandPool = m_pool,
                                                 .commandBufferCount = 1};
    Require(vkAllocateCommandBuffers(m_device, &allocation, &m_commands));
}

// Each call makes a new shared texture on the lender, so the render target and the sampled images
// are all distinct.
VkImageView CRawVulkanScene::BorrowImage(gpu::IDevice& lender) {
    return Create(vkCreateImageView, m_device,
                  {.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                   .image = Borrow(m_device, *CreateSceneTexture(lender, gpu::Misc_Shared)).image,
                   .viewType = VK_IMAGE_VIEW_TYPE_2D,
                   .format = k_format,
                   .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}});
}

void CRawVulkanScene::CreatePass(gpu::IDevice& lender) {
    // The zeroed load and store operations mean load and store. The layout is general before,
    // during and after the pass, so beginning and ending it needs no layout transition.
    const VkAttachmentDescription attachment{.format = k_format,
                                             .samples = VK_SAMPLE_COUNT_1_BIT,
                                             .initialLayout = VK_IMAGE_LAYOUT_GENERAL,
                                             .finalLayout = VK_IMAGE_LAYOUT_GENERAL};
    const VkAttachmentReference target{0, VK_IMAGE_LAYOUT_GENERAL};
    const VkSubpassDescription subpass{.colorAttachmentCount = 1, .pColorAttachments = &target};
    m_pass = Create(
        vkCreateRenderPass, m_device,
        {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO, nullptr, 0, 1, &attachment, 1, &subpass});
    const VkImageView view = BorrowImage(lender);
    m_framebuffer = Create(vkCreateFramebuffer, m_device,
                           {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO, nullptr, 0, m_pass, 1, &view,
                            k_unSize, k_unSize, 1});
}

void CRawVulkanScene::CreateSets(gpu::IDevice& lender) {
    const VkSampler sampler =
        Create(vkCreateSampler, m_device, {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO});
    // The order counts: the write loop below takes the first two entries only. The sampler is
    // immutable, fixed in the set layout, and so needs no descriptor write.
    const VkDescriptorSetLayoutBinding bindings[] = {
        {gpu::k_unFirstConstantBufferBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
         VK_SHADER_STAGE_VERTEX_BIT},
        {gpu::k_unFirstTextureBinding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1,
         VK_SHADER_STAGE_FRAGMENT_BIT},
        {gpu::k_unFirstSamplerBinding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
         &sampler}};
    const VkDescriptorSetLayout setLayout =
        Create(vkCreateDescriptorSetLayout, m_device,
               {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0, 3, bindings});
    m_layout = Create(vkCreatePipelineLayout, m_device,
                      {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1, &setLayout});

    // There are 16 sets with one descriptor of each type, so the pool holds 16 of each of the
    // three types.
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& binding : bindings)
        sizes.push_back({binding.descriptorType, k_unTextures});
    // It asks for one set at a time, so the same struct, with the same pool, serves every pass of
    // the loop below.
    const VkDescriptorSetAllocateInfo allocation{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr,
        Create(vkCreateDescriptorPool, m_device,
               {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr, 0, k_unTextures, 3,
                sizes.data()}),
        1, &setLayout};
    const auto pConstants = lender.CreateBuffer(
        {.unSize = k_unDraws * k_unConstantsStride, .unMiscFlags = gpu::Misc_Shared});
    // The range is one transform, not the whole buffer, because the dynamic offset given at bind
    // time moves this window. The last draw reads from 999 * 256 = 255744 for 64 bytes, inside the
    // buffer's 256000.
    const VkDescriptorBufferInfo buffer{Borrow(m_device, *pConstants).buffer, 0,
                                        sizeof(Transform_t)};
    for (VkDescriptorSet& set : m_sets) {
        Require(vkAllocateDescriptorSets(m_device, &allocation, &set));
        const VkDescriptorImageInfo image{sampler, BorrowImage(lender), VK_IMAGE_LAYOUT_GENERAL};
        // Both info pointers are filled in for either binding; Vulkan reads only the one that fits
        // the descriptor type.
        for (const auto& binding : std::span(bindings).first(2)) {
            const VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                                             nullptr,
                                             set,
                                             binding.binding,
                                             0,
                                             1,
                                             binding.descriptorType,
                                             &image,
                                             &buffer};
            vkUpdateDescriptorSets(m_device, 1, &write, 0, nullptr);
        }
    }
}

void CRawVulkanScene::CreatePipeline() {
    // Vulkan wants the code size in bytes while the span counts 32-bit words, hence size_bytes.
    const auto describe = [&](VkShaderStageFlagBits stage, std::span<const uint32_t> code) {
        return VkPipelineShaderStageCreateInfo{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
            .stage = stage,
            .module = Create(vkCreateShaderModule, m_device,
                             {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0,
                              code.size_bytes(), code.data()}),
            .pName = "main"};
    };
    const std::array stages{describe(VK_SHADER_STAGE_VERTEX_BIT, k_vertexCode),
                            describe(VK_SHADER_STAGE_FRAGMENT_BIT, k_pixelCode)};
    const VkViewport viewport{0, 0, k_unSize, k_unSize, 0, 1};
    const VkRect2D scissor{.extent = {k_unSize, k_unSize}};
    const VkPipelineColorBlendAttachmentState target{.colorWriteMask = gpu::ColorWrite_All};
    // No vertex buffers are described, and Record binds none, so the vertex shader has to produce
    // its three corners without vertex input.
    const VkPipelineVertexInputStateCreateInfo input{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    const VkPipelineInputAssemblyStateCreateInfo assembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
    const VkPipelineViewportStateCreateInfo view{
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
        nullptr,
        0,
        1,
        &viewport,
        1,
        &scissor};
    // The zeroed fields give filled triangles without culling, so winding does not matter. The
    // line width must be 1 unless the wide-lines feature is enabled.
    const VkPipelineRasterizationStateCreateInfo raster{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO, .lineWidth = 1};
    const VkPipelineMultisampleStateCreateInfo samples{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO, nullptr, 0,
        VK_SAMPLE_COUNT_1_BIT};
    const VkPipelineColorBlendStateCreateInfo blend{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
        .attachmentCount = 1,
        .pAttachments = &target};
    // The null entries are tessellation, depth-stencil and dynamic state. With no dynamic state,
    // viewport and scissor are baked in and Record need not set them.
    const VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                            nullptr,
                                            0,
                                            stages.size(),
                                            stages.data(),
                                            &input,
                                            &assembly,
                                            nullptr,
                                            &view,
                                            &raster,
                                            &samples,
                                            nullptr,
                                            &blend,
                                            nullptr,
                                            m_layout,
                                            m_pass};
    Require(vkCreateGraphicsPipelines(m_device, VK_NULL_HANDLE, 1, &info, nullptr, &m_pipeline));
}

// This is the timed part. The command buffer must be in its initial state on entry, which holds on
// the first call and after each Reset.
void CRawVulkanScene::Record() {
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    const VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                     nullptr,
                                     m_pass,
                                     m_framebuffer,
                                     {.extent = {k_unSize, k_unSize}}};
    vkBeginCommandBuffer(m_commands, &begin);
    vkCmdBeginRenderPass(m_commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(m_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline);
    for (uint32_t i = 0; i < k_unDraws; ++i) {
        // Draw 17 uses set 1 and offset 4352. Only the offset and the set change between draws, so
        // no descriptor is written while recording.
        const uint32_t unOffset = i * k_unConstantsStride;
        m_constants[i] = GetTransform(i);
        vkCmdBindDescriptorSets(m_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_layout, 0, 1,
                                &m_sets[i % k_unTextures], 1, &unOffset);
        vkCmdDraw(m_commands, 3, 1, 0, 0);
    }
}

// Ending the pass and the buffer falls outside the timed part. The pool can be reset without
// waiting, since the commands never went to a queue.
void CRawVulkanScene::Reset() {
    vkCmdEndRenderPass(m_commands);
    vkEndCommandBuffer(m_commands);
    vkResetCommandPool(m_device, m_pool, 0);
}
