/*
 * Keeps the bound targets and finds or makes the render pass and framebuffer that fit them. Set
 * comes first, then GetPass, BeginPass, the draws and EndPass, with the same targets bound
 * throughout. An index into m_attachments also selects the target's format, layout, clear and
 * view. GetPass only looks at pending clears while BeginPass uses them up, so a pass that clears
 * is good for one BeginPass.
 */
#include "vrcommon/vrrenderer/vulkan/vulkanrendertargets.h"

#include "vrcommon/vrrenderer/vulkan/vulkanformats.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <cmath>

using VulkanVRRenderer::Cast;
using VulkanVRRenderer::Texture;

void CVulkanRenderTargets::Set(std::span<VRRenderer::TextureBase* const> colors,
                               VRRenderer::TextureBase* pDepth, const Viewport_t& viewport) {
    m_viewport = viewport;
    m_attachments.clear();
    // Skipped targets leave no gap: given A, null and B, B becomes attachment 1.
    for (size_t i = 0; i < std::min<size_t>(colors.size(), VRRenderer::k_unMaxRenderTargets); ++i) {
        Texture* pTexture = Cast(colors[i]);
        if (pTexture && pTexture->createInfo.flags.bRenderable &&
            !pTexture->createInfo.flags.bDepthStencil)
            m_attachments.push_back(pTexture);
    }
    if (Texture* pTexture = Cast(pDepth)) {
        if (pTexture->createInfo.flags.bDepthStencil)
            m_attachments.push_back(pTexture);
        else
            VR_ASSERT_FAILED("IsDepthFormat( eVkFormat )");
    }
}

std::optional<CVulkanRenderTargets::Pass_t> CVulkanRenderTargets::GetPass() {
    // Written with a negation so that a NaN size is refused too.
    if (m_attachments.empty() || !(m_viewport.flWidth > 0.0f && m_viewport.flHeight > 0.0f))
        return std::nullopt;

    RenderPassKey_t key;
    key.formats.eSamples = VkSampleCountFlagBits(m_attachments[0]->createInfo.unSampleCount);
    PerAttachment<VkImageView> views{};
    // Shrinks to what all targets have: 1024x1024 and 2048x512 give 1024x512.
    VkExtent2D extent{UINT32_MAX, UINT32_MAX};
    for (size_t i = 0; i < m_attachments.size(); ++i) {
        const Texture& texture = *m_attachments[i];
        key.formats.formats[i] = texture.pImage->eFormat;
        key.formats.unColorCount += !texture.createInfo.flags.bDepthStencil;
        key.layouts[i] = texture.GetAttachmentLayout();
        key.clears[i] = texture.pendingClear.has_value();
        views[i] = texture.view;
        extent = {std::min(extent.width, texture.GetExtent().width),
                  std::min(extent.height, texture.GetExtent().height)};
    }
    // A viewport with a positive size can still miss the targets: with x at 1200 and targets 1024
    // wide, both edges clip to 1024. Leaving here keeps the clears pending.
    if (const VkRect2D scissor = GetScissor(extent);
        !scissor.extent.width || !scissor.extent.height)
        return std::nullopt;

    // Indexing adds an empty entry on first use, and a failed creation leaves it empty, so the
    // next call tries again.
    VulkanObject<VkRenderPass>& renderPass = m_renderPasses[key];
    if (!renderPass && !(renderPass = CreateRenderPass(key)))
        return std::nullopt;

    VulkanObject<VkFramebuffer>& framebuffer = m_framebuffers[{renderPass.get(), views}];
    if (!framebuffer)
        framebuffer = m_device.Create(m_device->vkCreateFramebuffer, m_device->vkDestroyFramebuffer,
                                      {.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                       .renderPass = renderPass.get(),
                                       .attachmentCount = uint32_t(m_attachments.size()),
                                       .pAttachments = views.data(),
                                       .width = extent.width,
                                       .height = extent.height,
                                       .layers = 1});
    if (!framebuffer)
        return std::nullopt;
    return Pass_t{key.formats, renderPass.get(), framebuffer.get(), extent};
}

VulkanObject<VkRenderPass>
CVulkanRenderTargets::CreateRenderPass(const RenderPassKey_t& key) const {
    PerAttachment<VkAttachmentDescription> attachments;
    PerAttachment<VkAttachmentReference> references;
    const uint32_t unCount = m_attachments.size();
    for (uint32_t i = 0; i < unCount; ++i) {
        const VkAttachmentLoadOp eLoad =
            key.clears[i] ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        // The layout is the same before and after, so the pass changes none itself and counts on
        // BeginPass to have put the targets there.
        attachments[i] = {.format = key.formats.formats[i],
                          .samples = key.formats.eSamples,
                          .loadOp = eLoad,
                          .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                          .stencilLoadOp = eLoad,
                          .stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE,
                          .initialLayout = key.layouts[i],
                          .finalLayout = key.layouts[i]};
        references[i] = {i, key.layouts[i]};
    }

    const uint32_t unColorCount = key.formats.unColorCount;
    // Depth sits right after the colours: with two colours and a depth target, unCount is 3,
    // unColorCount is 2 and depth is references[2].
    const VkSubpassDescription subpass{
        .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
        .colorAttachmentCount = unColorCount,
        .pColorAttachments = references.data(),
        .pDepthStencilAttachment = unCount > unColorCount ? &references[unColorCount] : nullptr};
    return m_device.Create(m_device->vkCreateRenderPass, m_device->vkDestroyRenderPass,
                           {.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                            .attachmentCount = unCount,
                            .pAttachments = attachments.data(),
                            .subpassCount = 1,
                            .pSubpasses = &subpass});
}

VkRect2D CVulkanRenderTargets::GetScissor(VkExtent2D extent) const {
    // Negative and NaN values become 0, and the limit comes before the cast, since converting a
    // float beyond the integer's range is undefined.
    const auto clip = [](float fl, uint32_t unSize) {
        return fl > 0.0f ? uint32_t(std::min(fl, float(unSize))) : 0;
    };
    const uint32_t unLeft = clip(m_viewport.flX, extent.width);
    const uint32_t unTop = clip(m_viewport.flY, extent.height);
    // Rounding outwards keeps partly covered pixels: x 10.5 with width 20 gives left 10, right 31
    // and a width of 21. GetPass requires a positive size, so right is never below left and the
    // subtraction cannot wrap.
    const uint32_t unRight = clip(std::ceil(m_viewport.flX + m_viewport.flWidth), extent.width);
    const uint32_t unBottom = clip(std::ceil(m_viewport.flY + m_viewport.flHeight), extent.height);
    return {{int32_t(unLeft), int32_t(unTop)}, {unRight - unLeft, unBottom - unTop}};
}

void CVulkanRenderTargets::BeginPass(const Pass_t& pass) {
    const VkRect2D scissor = GetScissor(pass.extent);
    VkRect2D renderArea = scissor;
    PerAttachment<VkClearValue> clearValues{};
    uint32_t unClearCount = 0;
    for (uint32_t i = 0; i < m_attachments.size(); ++i) {
        Texture& texture = *m_attachments[i];
        // Forced, since this pass must also follow the last one into the same target.
        m_queues.Transition(texture, texture.GetAttachmentLayout(), true);
        if (texture.pendingClear) {
            // Taking the value out makes the clear happen once, and the next GetPass then picks a
            // loading pass.
            clearValues[i] = *std::exchange(texture.pendingClear, std::nullopt);
            // Clear values are looked up by attachment index, so the count runs to the last
            // cleared one: clearing only attachment 2 gives 3, and the first two values are
            // ignored.
            unClearCount = i + 1;
            // A load clear reaches only the render area, so this widens it to the full extent. The
            // scissor still confines the draws.
            renderArea = {{0, 0}, pass.extent};
        }
    }

    const VkCommandBuffer commandBuffer = m_queues.GetCommandBuffer();
    const VkRenderPassBeginInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                     .renderPass = pass.renderPass,
                                     .framebuffer = pass.framebuffer,
                                     .renderArea = renderArea,
                                     .clearValueCount = unClearCount,
                                     .pClearValues = clearValues.data()};
    m_device->vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);

    // The negative height makes clip space's y point up.
    const VkViewport viewport{.x = m_viewport.flX,
                              .y = m_viewport.flY + m_viewport.flHeight,
                              .width = m_viewport.flWidth,
                              .height = -m_viewport.flHeight,
                              .maxDepth = 1.0f};
    // With y 0 and height 600 this is y 600 and height -600, so a clip space y of 1 lands on row
    // 0.
    m_device->vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    m_device->vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

void CVulkanRenderTargets::EndPass() {
    m_device->vkCmdEndRenderPass(m_queues.GetCommandBuffer());

    // Their owners expect them in the layout that they named.
    for (Texture* pTexture : m_attachments) {
        if (pTexture->bWrapsNativeImage)
            m_queues.Transition(*pTexture, pTexture->eDefaultLayout);
    }
}

void CVulkanRenderTargets::Forget(const Texture& texture) {
    std::erase(m_attachments, &texture);
    // A null view would match the unused slots that pad the framebuffer keys, and drop
    // framebuffers of other textures.
    if (!texture.view)
        return;
    for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
        if (std::ranges::count(it->first.second, texture.view)) {
            // Recorded commands may still use the framebuffer. Render passes stay, since their
            // keys name no texture.
            m_queues.DeferDestroy(std::move(it->second));
            it = m_framebuffers.erase(it);
        } else {
            ++it;
        }
    }
}
