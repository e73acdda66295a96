/*
 * Records render passes into the recorder's main command stream and puts off clears until
 * something needs them. Clear queues a value in m_clears; Begin takes out those that its
 * framebuffer covers and hands them to Open as clear values, after End has recorded the rest in
 * passes of their own. Open sets m_pOpen and m_attachments together, and Close resets the pointer,
 * which is what Begin's early return relies on. Copies have to follow End or EndFor, since Vulkan
 * does not allow them inside a render pass.
 */
#include "gpu/vulkan/passrecorder.h"

#include <algorithm>

namespace gpu {
namespace {

/// The range's place among the attachments, if the pass covers all of it.
std::optional<uint32_t> FindCovered(const Attachments& attachments,
                                    const Framebuffer_t& framebuffer, const ImageRange_t& range) {
    // A range that is not found gives k_unAttachmentPlaces, which is above k_unResolvePlace, so
    // one comparison below turns away both it and the resolve target.
    const auto unPlace =
        static_cast<uint32_t>(std::ranges::find(attachments, range) - attachments.begin());
    // A target larger than the framebuffer, or with more layers, is turned away too, as the pass
    // would clear just a part of it.
    const VkExtent2D extent = range.pImage->GetExtent(range.unFirstMip);
    if (unPlace >= k_unResolvePlace || extent.width != framebuffer.extent.width ||
        extent.height != framebuffer.extent.height || range.unLayerCount != framebuffer.unLayers)
        return std::nullopt;
    return unPlace;
}

} // namespace

const Framebuffer_t* CPassRecorder::Begin(const Attachments& attachments) {
    if (m_pOpen && attachments == m_attachments)
        return m_pOpen;
    const Framebuffer_t* pFramebuffer = m_cache.GetFramebuffer(attachments, m_recorder.GetBatch());
    ClearValues clears;
    // This has to come before End, which would give these clears passes of their own. Without a
    // framebuffer none is covered, and End records them all.
    std::erase_if(m_clears, [&](const Clear_t& clear) {
        const auto unPlace =
            pFramebuffer ? FindCovered(attachments, *pFramebuffer, clear.range) : std::nullopt;
        if (unPlace)
            clears[*unPlace] = clear.value;
        return unPlace.has_value();
    });
    End();
    if (pFramebuffer)
        Open(attachments, *pFramebuffer, clears);
    return m_pOpen;
}

void CPassRecorder::Open(const Attachments& attachments, const Framebuffer_t& framebuffer,
                         const ClearValues& clears) {
    CCommandStream& stream = m_recorder.GetMain();
    std::array<VkClearValue, k_unAttachmentPlaces> values{};
    uint32_t unCount = 0;
    uint32_t unClearMask = 0;
    for (uint32_t i = 0; i < k_unAttachmentPlaces; ++i) {
        if (!attachments[i])
            continue;
        m_recorder.Use(*attachments[i].pImage);
        stream.Require(attachments[i], GetAttachmentUse(i));
        // The values are packed in the order of the bound places, while the mask goes by place:
        // with slots 0 and 2 bound and a clear for slot 2, its value is values[1] and the mask is
        // 4.
        values[unCount++] = clears[i].value_or(VkClearValue{});
        unClearMask |= uint32_t{clears[i].has_value()} << i;
    }
    // Has to precede vkCmdBeginRenderPass: the layouts required above must be in place by then.
    stream.PrepareShaders();

    const Pass_t* pPass = m_cache.GetPass(framebuffer, attachments, unClearMask);
    if (!pPass)
        return;
    const VkRenderPassBeginInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                     .renderPass = pPass->renderPass,
                                     .framebuffer = framebuffer.framebuffer,
                                     .renderArea = {.extent = framebuffer.extent},
                                     .clearValueCount = unCount,
                                     .pClearValues = values.data()};
    m_vk.vkCmdBeginRenderPass(stream, &info, VK_SUBPASS_CONTENTS_INLINE);
    m_vk.Count(&CLogicalDevice::Counters_t::ulRenderPasses);
    m_pOpen = &framebuffer;
    m_attachments = attachments;
}

void CPassRecorder::Close() {
    if (std::exchange(m_pOpen, nullptr))
        m_vk.vkCmdEndRenderPass(m_recorder.GetMain());
}

void CPassRecorder::End() {
    Close();
    RecordClears(m_clears);
    m_clears.clear();
}

void CPassRecorder::EndFor(std::span<const ImageRange_t> touched) {
    Close();
    // The partition may reorder the clears, which is harmless as no two of them overlap.
    const auto firstKept =
        std::partition(m_clears.begin(), m_clears.end(), [&](const Clear_t& clear) {
            return std::ranges::any_of(touched, [&](const ImageRange_t& range) {
                return range && range.Overlaps(clear.range);
            });
        });
    for (const Clear_t& clear : std::span(m_clears.begin(), firstKept)) {
        if (!RecordTransferClear(clear))
            RecordClears(std::span(&clear, 1));
    }
    m_clears.erase(m_clears.begin(), firstKept);
}

bool CPassRecorder::RecordTransferClear(const Clear_t& clear) {
    // A view of another format than its image's would have the clear's colour encoded for it.
    const CImage& image = *clear.range.pImage;
    if (image.IsDepth() || clear.range.format != image.GetParameters().format ||
        !(image.GetParameters().usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
        return false;
    CCommandStream& stream = m_recorder.GetMain();
    stream.Require(clear.range, EUse::CopyDestination);
    stream.PrepareCopy();
    const VkImageSubresourceRange range{image.GetAspectMask(), clear.range.unFirstMip,
                                        clear.range.unMipCount, clear.range.unFirstLayer,
                                        clear.range.unLayerCount};
    m_vk.vkCmdClearColorImage(stream, image.Get(), image.GetLayout(EUse::CopyDestination),
                              &clear.value.color, 1, &range);
    return true;
}

void CPassRecorder::RecordClears(std::span<const Clear_t> clears) {
    for (const Clear_t& clear : clears) {
        const uint32_t unPlace = clear.range.pImage->IsDepth() ? k_unDepthPlace : 0;
        Attachments attachments;
        ClearValues values;
        attachments[unPlace] = clear.range;
        values[unPlace] = clear.value;
        // The range is the sole attachment, so the framebuffer takes its size and the pass clears
        // the whole of it.
        if (const auto* pFramebuffer = m_cache.GetFramebuffer(attachments, m_recorder.GetBatch()))
            Open(attachments, *pFramebuffer, values);
        Close();
    }
}

void CPassRecorder::Drop(const ImageRange_t& range) {
    // A clear that reaches beyond the range stays, since the rest of it is still needed.
    std::erase_if(m_clears, [&](const Clear_t& clear) { return range.Contains(clear.range); });
}

void CPassRecorder::Clear(const ImageRange_t& range, const VkClearValue& value) {
    m_recorder.Use(*range.pImage);
    if (const auto unPlace = m_pOpen ? FindCovered(m_attachments, *m_pOpen, range) : std::nullopt) {
        const VkClearAttachment clear{range.pImage->GetAspectMask(), *unPlace, value};
        const VkClearRect area{{.extent = m_pOpen->extent}, 0, m_pOpen->unLayers};
        m_vk.vkCmdClearAttachments(m_recorder.GetMain(), 1, &clear, 1, &area);
        return;
    }

    // A waiting clear of the same range would be overwritten whole, so the new one replaces it.
    std::erase_if(m_clears, [&](const Clear_t& clear) { return clear.range == range; });
    // Other overlaps must keep their order: if mips 0 to 2 wait and mip 1 is cleared, End records
    // the first clear and the second then waits alone.
    if (m_pOpen || std::ranges::any_of(
                       m_clears, [&](const Clear_t& clear) { return clear.range.Overlaps(range); }))
        End();
    m_clears.push_back({range, value});
}

// Nothing is drawn here: the resolve happens as the pass ends. A clear that waits for the
// destination is recorded beforehand, since FindCovered refuses the resolve place.
void CPassRecorder::Resolve(const ImageRange_t& destination, const ImageRange_t& source) {
    Attachments attachments;
    attachments.front() = source;
    attachments[k_unResolvePlace] = destination;
    Begin(attachments);
    Close();
}

} // namespace gpu
