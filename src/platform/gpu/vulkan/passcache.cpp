/*
 * Turns a set of attachments into the framebuffer and render pass that draw to it, and keeps both
 * for reuse. GetFramebuffer() comes first: it checks the sample counts, gets a plain pass from the
 * formats alone and builds the framebuffer against that. GetPass() then finds the pass with the
 * same formats and the wanted clears and layouts, which Vulkan counts as compatible, since load
 * operations and layouts play no part in that. Idle framebuffers are dropped, but passes stay,
 * because framebuffers point at them.
 */
#include "gpu/vulkan/passcache.h"

#include "gpu/vulkan/recorder.h"

#include <algorithm>

namespace gpu {
namespace {

/// Nothing if there is no target, or if their sample counts differ.
std::optional<PassFormats_t> GetFormats(const Attachments& attachments) {
    PassFormats_t formats;
    std::optional<VkSampleCountFlagBits> samples;
    for (uint32_t i = 0; i < k_unAttachmentPlaces; ++i) {
        formats.formats[i] = attachments[i].format;
        // A resolve target has one sample where the colours have several, so it takes no part in
        // the comparison. Given alone, it counts as no target.
        if (!attachments[i] || i == k_unResolvePlace)
            continue;
        formats.samples = attachments[i].pImage->GetParameters().samples;
        if (samples && samples != formats.samples)
            return std::nullopt;
        samples = formats.samples;
    }
    return samples ? std::optional(formats) : std::nullopt;
}

// The initial and final layouts are the same, so the pass itself moves no image to another layout:
// each must already be in this one when the pass begins.
VkAttachmentDescription Describe(const PassFormats_t& formats, uint32_t unPlace, bool bClear,
                                 bool bShared) {
    const bool bResolved = unPlace == k_unResolvePlace;
    VkAttachmentLoadOp loadOp = bClear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    // The resolve overwrites what was there, so nothing is loaded, whatever the clear bit says.
    if (bResolved)
        loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    const VkImageLayout layout =
        bShared ? VK_IMAGE_LAYOUT_GENERAL : GetImageAccess(GetAttachmentUse(unPlace)).layout;
    return {.format = formats.formats[unPlace],
            .samples = bResolved ? VK_SAMPLE_COUNT_1_BIT : formats.samples,
            .loadOp = loadOp,
            .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
            .stencilLoadOp = loadOp,
            .stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE,
            .initialLayout = layout,
            .finalLayout = layout};
}

} // namespace

// The attachments must be those that the framebuffer was made from, since the formats come from
// the one and the shared bits from the other. Shared images in places 0 and 2 give a mask of 5.
const Pass_t* CPassCache::GetPass(const Framebuffer_t& framebuffer, const Attachments& attachments,
                                  uint32_t unClearMask) {
    PassKey_t key{framebuffer.pCompatiblePass->formats, unClearMask};
    for (uint32_t i = 0; i < k_unAttachmentPlaces; ++i) {
        if (attachments[i] && attachments[i].pImage->IsShared())
            key.unSharedMask |= 1u << i;
    }
    return GetPass(key);
}

const Pass_t* CPassCache::GetPass(const PassKey_t& key) {
    if (const auto found = m_passes.find(key); found != m_passes.end())
        return &found->second;

    std::vector<VkAttachmentDescription> descriptions;
    // Further places, all unused, pad the list of resolve targets to the number of slots.
    std::array<VkAttachmentReference, k_unResolvePlace + k_unRenderTargetSlots> references;
    // References are indexed by place while descriptions are packed, so a gap must read as unused.
    // With formats in slots 0 and 2 and in the depth place, these refer to descriptions 0, 1 and
    // 2, slot 1 stays unused and the colour count is 3.
    references.fill({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
    uint32_t unColorCount = 0;
    for (uint32_t i = 0; i < k_unAttachmentPlaces; ++i) {
        if (!key.formats.formats[i])
            continue;
        references[i].attachment = static_cast<uint32_t>(descriptions.size());
        descriptions.push_back(
            Describe(key.formats, i, key.unClearMask >> i & 1, key.unSharedMask >> i & 1));
        references[i].layout = descriptions.back().initialLayout;
        if (i < k_unRenderTargetSlots)
            unColorCount = i + 1;
    }

    const bool bResolves = key.formats.formats[k_unResolvePlace];
    // Vulkan reads as many resolve references as colour ones: the first resolves slot 0, and the
    // unused padding leaves the other slots unresolved.
    const VkSubpassDescription subpass{.colorAttachmentCount = unColorCount,
                                       .pColorAttachments = references.data(),
                                       .pResolveAttachments =
                                           bResolves ? &references[k_unResolvePlace] : nullptr,
                                       .pDepthStencilAttachment = &references[k_unDepthPlace]};
    const VkRenderPassCreateInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                      .attachmentCount = static_cast<uint32_t>(descriptions.size()),
                                      .pAttachments = descriptions.data(),
                                      .subpassCount = 1,
                                      .pSubpasses = &subpass};
    Pass_t pass{key.formats};
    if (GPU_CREATE(m_vk, vkCreateRenderPass, info, pass.renderPass) != EResult::Ok)
        return nullptr;
    return &m_passes.emplace(key, std::move(pass)).first->second;
}

const Framebuffer_t* CPassCache::GetFramebuffer(const Attachments& attachments, uint64_t ulBatch) {
    auto found = m_framebuffers.find(attachments);
    if (found == m_framebuffers.end()) {
        Framebuffer_t framebuffer;
        if (CreateFramebuffer(attachments, framebuffer) != EResult::Ok)
            return nullptr;
        // Swept only when a framebuffer is added. An entry last used in batch 10 goes once ulBatch
        // is above 10 + k_ulIdleBatches, and pointers to it that were returned earlier end with
        // it.
        std::erase_if(m_framebuffers, [ulBatch](const auto& entry) {
            return entry.second.ulLastBatch + k_ulIdleBatches < ulBatch;
        });
        found = m_framebuffers.emplace(attachments, std::move(framebuffer)).first;
    }
    found->second.ulLastBatch = ulBatch;
    return &found->second;
}

EResult CPassCache::CreateFramebuffer(const Attachments& attachments, Framebuffer_t& framebuffer) {
    const auto formats = GetFormats(attachments);
    framebuffer.pCompatiblePass = formats ? GetPass({*formats}) : nullptr;
    if (!framebuffer.pCompatiblePass)
        return EResult::InvalidCall;

    // A framebuffer may not exceed its attachments, so the smallest sizes win: mips of 256x128 and
    // 128x256 give 128x128. GetFormats() has ensured at least one target, so these starting values
    // get replaced.
    framebuffer.extent = {UINT32_MAX, UINT32_MAX};
    framebuffer.unLayers = UINT32_MAX;
    std::vector<VkImageView> views;
    for (uint32_t i = 0; i < k_unAttachmentPlaces; ++i) {
        const ImageRange_t& range = attachments[i];
        if (!range)
            continue;
        const VkExtent2D extent = range.pImage->GetExtent(range.unFirstMip);
        framebuffer.extent = {std::min(framebuffer.extent.width, extent.width),
                              std::min(framebuffer.extent.height, extent.height)};
        framebuffer.unLayers = std::min(framebuffer.unLayers, range.unLayerCount);
        const VkImageUsageFlags usage = i == k_unDepthPlace
                                            ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                            : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        // Views go in by ascending place, the order in which GetPass() numbers its descriptions;
        // another order would bind images to the wrong attachments.
        views.push_back(range.pImage->GetView({range, usage, range.unLayerCount > 1}));
        if (!views.back())
            return EResult::Failed;
    }
    const VkFramebufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                       .renderPass = framebuffer.pCompatiblePass->renderPass,
                                       .attachmentCount = static_cast<uint32_t>(views.size()),
                                       .pAttachments = views.data(),
                                       .width = framebuffer.extent.width,
                                       .height = framebuffer.extent.height,
                                       .layers = framebuffer.unLayers};
    return GPU_CREATE(m_vk, vkCreateFramebuffer, info, framebuffer.framebuffer);
}

} // namespace gpu
