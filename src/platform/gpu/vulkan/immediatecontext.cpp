/*
 * Records an application's calls by handing them to parts for draws, passes, transfers and
 * filters, most of which share one recorder. Many calls first use Own to turn an interface into
 * this layer's class and do nothing when that yields null. Recorded work reaches the queue with a
 * flush, so functions that wait for the GPU or order work against a fence flush what they depend
 * on first. Map and Unmap work as a pair: dynamic resources get CPU memory that Unmap uploads, and
 * staging ones are waited for.
 */
#include "gpu/vulkan/immediatecontext.h"

#include "gpu/sharing/fence.h"
#include "gpu/vulkan/deferredcontext.h"

#include <algorithm>
#include <cmath>

namespace gpu {
namespace {

/// How long a map waits for a staging resource whose work the queue holds back behind another
/// device's, which may never answer. A reader that is refused reads again at its next frame. Work
/// on the GPU is waited for however slow the GPU is: it finishes, or the device is lost.
constexpr std::chrono::milliseconds k_heldStagingWait{2000};
/// How often a map that waits on held work looks whether the queue has sent it.
constexpr std::chrono::milliseconds k_heldSlice{20};

// Dynamic resources are for writing without a wait, staging ones for what their CPU flags permit:
// Read needs the read flag, Write the write flag, and another type both. A dynamic texture takes
// no WriteNoOverwrite, since MapTexture gives it new memory that lacks the earlier texels.
template <typename Desc>
bool CanMap(const Desc& desc, EMapType eType) {
    switch (eType) {
    case EMapType::WriteDiscard:
        return desc.eUsage == EUsage::Dynamic;
    case EMapType::WriteNoOverwrite:
        return desc.eUsage == EUsage::Dynamic && std::is_same_v<Desc, BufferDesc_t>;
    default:
        const uint32_t unNeeded = (eType != EMapType::Write ? uint32_t{CpuAccess_Read} : 0) |
                                  (eType != EMapType::Read ? uint32_t{CpuAccess_Write} : 0);
        return desc.eUsage == EUsage::Staging && (desc.unCpuAccessFlags & unNeeded) == unNeeded;
    }
}

// Equal mip and slice counts mean that a subresource number names the same mip and slice in both.
// Formats and sample counts are not compared.
bool HaveOneShape(const TextureDesc_t& a, const TextureDesc_t& b) {
    return a.unWidth == b.unWidth && a.unHeight == b.unHeight && a.unMipLevels == b.unMipLevels &&
           a.unArraySize == b.unArraySize;
}

/// Empty unless the subresource can be a colour target of this format.
ImageRange_t GetResolveRange(const CTexture& texture, uint32_t unSubresource, EFormat eFormat) {
    // The format has to come from the texture's family, so a typeless texture can pass with a
    // Linear or sRGB member. Integer, depth and typeless formats give an empty range.
    const FormatInfo_t* pFormat = GetFormatInfo(eFormat);
    if (!pFormat || pFormat->eFamily != texture.GetFormat().eFamily ||
        (pFormat->eKind != EFormatKind::Linear && pFormat->eKind != EFormatKind::sRGB) ||
        unSubresource >= texture.GetSubresourceCount() || !texture.GetImage() ||
        !(texture.GetImage()->GetParameters().usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
        return {};
    ImageRange_t range = texture.GetSurface(unSubresource, 0).image;
    range.format = ToVkFormat(eFormat);
    return range;
}

} // namespace

// m_draws keeps a reference to the base's m_state, so bindings set through the base class reach
// the next draw without being passed on.
CImmediateContext::CImmediateContext(IDevice& device, const CLogicalDevice& vk, CQueue& queue)
    : CBindingContext(device), m_vk(vk), m_queue(queue), m_recorder(vk, queue),
      m_passes(vk, m_recorder), m_draws(vk, m_recorder, m_passes, m_state),
      m_transfers(vk, m_recorder, m_passes) {}

EResult CImmediateContext::Init() {
    GPU_TRY(m_recorder.Init());
    return m_draws.Init(m_device);
}

void CImmediateContext::Draw(uint32_t unVertexCount, uint32_t unFirstVertex) {
    m_draws.Draw(unVertexCount, unFirstVertex);
}

void CImmediateContext::DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex,
                                    int32_t nBaseVertex) {
    m_draws.DrawIndexed(unIndexCount, unFirstIndex, nBaseVertex);
}

void CImmediateContext::Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) {
    m_draws.Dispatch(unGroupsX, unGroupsY, unGroupsZ);
}

void CImmediateContext::ClearRenderTarget(IRenderTargetView& view, const Color_t& color) {
    const auto* pView = Own<CRenderTargetView>(view, "ClearRenderTarget");
    if (!pView)
        return;
    VkClearValue value{};
    // Integer targets take whole numbers in the clear value, so the floats are rounded, halves
    // away from zero: 2.5 becomes 3 and -0.4 becomes 0.
    if (pView->GetResolved().bInteger)
        std::ranges::transform(color, value.color.int32, lroundf);
    else
        std::ranges::copy(color, value.color.float32);
    m_passes.Clear(pView->GetRange(), value);
}

void CImmediateContext::KeepRenderTarget(IRenderTargetView& view) {
    if (const auto* pView = Own<CRenderTargetView>(view, "KeepRenderTarget"))
        m_passes.Drop(pView->GetRange());
}

void CImmediateContext::ClearDepthStencil(IDepthStencilView& view, float flDepth,
                                          uint8_t unStencil) {
    // Vulkan wants a clear depth from 0 to 1, so 1.5 is stored as 1.
    if (const auto* pView = Own<CDepthStencilView>(view, "ClearDepthStencil"))
        m_passes.Clear(pView->GetRange(),
                       {.depthStencil = {std::clamp(flDepth, 0.0f, 1.0f), unStencil}});
}

void CImmediateContext::UpdateBuffer(IBuffer& buffer, uint32_t unOffset,
                                     std::span<const std::byte> data) {
    FlushIfFull();
    if (auto* pBuffer = Own<CBuffer>(buffer, "UpdateBuffer"))
        m_transfers.UpdateBuffer(*pBuffer, unOffset, data);
}

void CImmediateContext::UpdateTexture(ITexture& texture, uint32_t unSubresource, const Box_t* pBox,
                                      const void* pData, uint32_t unRowPitch) {
    FlushIfFull();
    if (auto* pTexture = Own<CTexture>(texture, "UpdateTexture"))
        m_transfers.UpdateTexture(*pTexture, unSubresource, pBox, pData, unRowPitch);
}

void CImmediateContext::CopyBufferRegion(IBuffer& destination, uint32_t unDestinationOffset,
                                         IBuffer& source, uint32_t unSourceOffset,
                                         uint32_t unSize) {
    auto* pTo = Own<CBuffer>(destination, "CopyBufferRegion");
    auto* pFrom = Own<CBuffer>(source, "CopyBufferRegion");
    if (pTo && pFrom)
        m_transfers.CopyBuffer(*pTo, unDestinationOffset, *pFrom, unSourceOffset, unSize);
}

void CImmediateContext::CopyTextureRegion(ITexture& destination, uint32_t unDestinationSubresource,
                                          uint32_t unX, uint32_t unY, ITexture& source,
                                          uint32_t unSourceSubresource, const Box_t* pSourceBox) {
    auto* pTo = Own<CTexture>(destination, "CopyTextureRegion");
    auto* pFrom = Own<CTexture>(source, "CopyTextureRegion");
    if (pTo && pFrom)
        m_transfers.CopyTexture(*pTo, unDestinationSubresource, unX, unY, *pFrom,
                                unSourceSubresource, pSourceBox);
}

void CImmediateContext::CopyResource(IResource& destination, IResource& source) {
    // Buffers of different sizes fall through to the texture test, where both casts give null and
    // the call is dropped. The same happens to a buffer paired with a texture.
    auto* pToBuffer = dynamic_cast<CBuffer*>(&destination);
    auto* pFromBuffer = dynamic_cast<CBuffer*>(&source);
    if (pToBuffer && pFromBuffer && pToBuffer->GetDesc().unSize == pFromBuffer->GetDesc().unSize)
        return CopyBufferRegion(*pToBuffer, 0, *pFromBuffer, 0, pToBuffer->GetDesc().unSize);

    auto* pTo = dynamic_cast<CTexture*>(&destination);
    auto* pFrom = dynamic_cast<CTexture*>(&source);
    if (!pTo || !pFrom || !HaveOneShape(pTo->GetDesc(), pFrom->GetDesc()))
        return LogDropped("CopyResource", "the resources are not of one shape");
    for (uint32_t i = 0; i < pTo->GetSubresourceCount(); ++i)
        CopyTextureRegion(*pTo, i, 0, 0, *pFrom, i, nullptr);
}

void CImmediateContext::ResolveSubresource(ITexture& destination, uint32_t unDestinationSubresource,
                                           ITexture& source, uint32_t unSourceSubresource,
                                           EFormat eFormat) {
    auto* pTo = Own<CTexture>(destination, "ResolveSubresource");
    auto* pFrom = Own<CTexture>(source, "ResolveSubresource");
    if (!pTo || !pFrom)
        return;
    // With one sample there is nothing to average, so a copy does, and eFormat plays no part.
    if (pFrom->GetDesc().unSampleCount == 1)
        return CopyTextureRegion(*pTo, unDestinationSubresource, 0, 0, *pFrom, unSourceSubresource,
                                 nullptr);
    const auto to = GetResolveRange(*pTo, unDestinationSubresource, eFormat);
    const auto from = GetResolveRange(*pFrom, unSourceSubresource, eFormat);
    // The destination is measured at its mip but the source at full size: mip 1 of a 512 by 512
    // texture takes a 256 by 256 source.
    const VkExtent2D size = pTo->GetExtent(unDestinationSubresource);
    if (!to || !from || pTo->GetDesc().unSampleCount > 1 ||
        size.width != pFrom->GetDesc().unWidth || size.height != pFrom->GetDesc().unHeight)
        return LogDropped("ResolveSubresource", "it needs colour textures of one size and family");

    // Mesa's software driver ignores a resolve attachment's layer, so it gets only the plain case.
    if (m_vk.GetAdapter().desc.bSoftware &&
        (to != to.pImage->GetRange(0, 0) || from != from.pImage->GetRange(0, 0)))
        m_filters.Resolve(*pTo, unDestinationSubresource, *pFrom, unSourceSubresource, eFormat);
    else
        m_passes.Resolve(to, from);
}

void CImmediateContext::GenerateMips(IShaderResourceView& view) {
    if (Own<CShaderResourceView>(view, "GenerateMips"))
        m_filters.GenerateMips(view);
}

EResult CImmediateContext::Map(IResource& resource, uint32_t unSubresource, EMapType eType,
                               Mapped_t& mapped) {
    // Cleared first, so a failed map leaves no old pointer with the caller.
    mapped = {};
    if (&resource.GetDevice() == &m_device) {
        auto* pBuffer = dynamic_cast<CBuffer*>(&resource);
        if (pBuffer && unSubresource == 0 && CanMap(pBuffer->GetDesc(), eType))
            return MapBuffer(*pBuffer, mapped);
        auto* pTexture = dynamic_cast<CTexture*>(&resource);
        if (pTexture && unSubresource < pTexture->GetSubresourceCount() &&
            CanMap(pTexture->GetDesc(), eType))
            return MapTexture(*pTexture, unSubresource, mapped);
    }
    LogDropped("Map", "the resource cannot be mapped that way");
    return EResult::InvalidArgument;
}

// A dynamic buffer is written in its CPU shadow, the same memory for both write types, so the map
// need not wait and the GPU gets the bytes through Unmap. A staging buffer gives its mapped
// storage, and so has to wait until the GPU is done with it.
EResult CImmediateContext::MapBuffer(CBuffer& buffer, Mapped_t& mapped) {
    std::byte* pData = buffer.GetShadow().data();
    if (buffer.GetDesc().eUsage == EUsage::Staging) {
        const CBufferStorage& storage = *buffer.MoveToStorage();
        GPU_TRY(WaitUntilUnusedForMap(storage));
        pData = storage.GetMapped();
    }
    mapped = {pData, buffer.GetDesc().unSize};
    return EResult::Ok;
}

// Texels of a staging texture lie in a buffer, which is waited for and mapped in place. A dynamic
// texture takes new upload memory at each map, so the GPU can go on reading what an earlier map
// wrote.
EResult CImmediateContext::MapTexture(CTexture& texture, uint32_t unSubresource, Mapped_t& mapped) {
    const Pitch_t pitch = texture.GetPitch(unSubresource);
    BufferSlice_t rows = texture.GetSurface(unSubresource, 0).rows;
    if (rows) {
        GPU_TRY(WaitUntilUnusedForMap(*rows.pStorage));
    } else {
        FlushIfFull();
        rows = m_recorder.AllocateUpload(pitch.ulSlice, k_unImageDataAlignment);
        if (!rows)
            return EResult::OutOfMemory;
        texture.GetMapping() = {rows.pStorage, rows.ulOffset};
    }
    mapped = {rows.GetMapped(), pitch.unRow};
    return EResult::Ok;
}

void CImmediateContext::Unmap(IResource& resource, uint32_t) {
    // Staging resources need nothing here, as the caller wrote straight into their memory. A
    // dynamic buffer sends its whole shadow, however little was changed.
    if (auto* pBuffer = dynamic_cast<CBuffer*>(&resource)) {
        if (pBuffer->GetDesc().eUsage == EUsage::Dynamic)
            UpdateBuffer(*pBuffer, 0, pBuffer->GetShadow());
    } else if (auto* pTexture = Own<CTexture>(resource, "Unmap")) {
        const TextureDesc_t& desc = pTexture->GetDesc();
        // The exchange empties the mapping, so a second Unmap uploads nothing, and a texture that
        // has no mapping is left alone.
        if (const auto mapping = std::exchange(pTexture->GetMapping(), {}); mapping.pStorage)
            m_transfers.Upload(*pTexture, 0, {0, 0, desc.unWidth, desc.unHeight},
                               {mapping.pStorage.Get(), mapping.ulOffset});
    }
}

// Waits in two steps. While the queue holds the batch back, it waits in slices of 20 ms for about
// 2 s at most, some 100 looks, and then refuses with NotReady. Once the batch is no longer held,
// it waits without a limit.
EResult CImmediateContext::WaitUntilUnusedForMap(const CHoldable& object) {
    // An object used by the batch still being recorded would never become free, since that batch
    // is not yet with the queue.
    if (m_recorder.IsUsed(object))
        Flush();
    const uint64_t ulBatch = object.GetLastBatch();
    const os::CDeadline heldAtMost(k_heldStagingWait);
    while (m_recorder.IsHeldBack(ulBatch)) {
        if (heldAtMost.HasPassed()) {
            LogDropped("Map", "the staging resource waited two seconds behind another device");
            return EResult::NotReady;
        }
        m_recorder.WaitForBatch(ulBatch, os::CDeadline(k_heldSlice));
    }
    return WaitUntilUnused(object, os::k_forever);
}

EResult CImmediateContext::WaitUntilUnused(const CHoldable& object, os::CDeadline deadline) {
    // Even a call with no time to wait flushes, or a caller who only polls would never see the
    // work finish.
    if (m_recorder.IsUsed(object))
        Flush();
    if (!m_recorder.WaitForBatch(object.GetLastBatch(), deadline))
        return EResult::NotReady;
    // The wait can also end because the device was lost, so the queue's status decides whether it
    // succeeded.
    return m_queue.GetStatus();
}

void CImmediateContext::IssueQuery(IQuery& query) {
    auto* pQuery = Own<CQuery>(query, "IssueQuery");
    if (!pQuery)
        return;
    FlushIfFull();
    // Clears that are still waiting came before it. A software GPU's timestamp waits outside a
    // pass, behind a barrier: each of them wakes all the GPU's threads to finish what came before.
    if (pQuery->GetType() == EQueryType::Timestamp &&
        (m_vk.GetAdapter().desc.bSoftware || !m_passes.GetOpen()))
        m_passes.End();
    m_recorder.Issue(*pQuery);
}

EResult CImmediateContext::GetQueryData(IQuery& query, QueryData_t* pData, Timeout_t timeout) {
    const auto* pQuery = Own<CQuery>(query, "GetQueryData");
    // Batch zero means that the query was never issued, so there is no result to wait for.
    if (!pQuery || pQuery->GetLastBatch() == 0)
        return EResult::InvalidCall;
    GPU_TRY(WaitUntilUnused(*pQuery, timeout));
    if (pData) {
        const bool bClock = m_vk.GetAdapter().bTimestamps;
        // The period is nanoseconds per tick, so dividing a billion by it gives ticks per second:
        // a period of 40 makes 25,000,000. Without GPU timestamps the period counts as 1, and the
        // last value is true to mark the result.
        const double flPeriod = bClock ? m_vk.GetLimits().timestampPeriod : 1.0;
        *pData = {pQuery->GetTimestamp(), static_cast<uint64_t>(std::llround(1e9 / flPeriod)),
                  !bClock};
    }
    return EResult::Ok;
}

EResult CImmediateContext::Signal(IFence& fence, uint64_t ulValue) {
    // The lambda below copies this hold, so the fence stays alive for the callback even if the
    // caller releases it.
    const CHold pFence(Own<CFence>(fence, "Signal"));
    if (!pFence)
        return EResult::InvalidArgument;
    // Sends the work recorded so far, so that the fence's value is set behind that work and not
    // ahead of it.
    Flush();
    m_queue.Then([pFence, ulValue] { pFence->SetValue(ulValue); });
    return m_queue.GetStatus();
}

EResult CImmediateContext::Wait(IFence& fence, uint64_t ulValue) {
    const CHold pFence(Own<CFence>(fence, "Wait"));
    if (!pFence)
        return EResult::InvalidArgument;
    if (pFence->GetCompletedValue() >= ulValue)
        return m_queue.GetStatus();
    return WaitForExternal(
        [pFence, ulValue](Timeout_t timeout) { return pFence->WaitForValue(ulValue, timeout); });
}

EResult CImmediateContext::WaitForExternal(std::function<bool(Timeout_t)> isDone) {
    // Earlier work must not wait on this condition, so it goes to the queue before the gate. What
    // is recorded from here on comes behind it.
    Flush();
    m_queue.AddGate(std::move(isDone));
    return m_queue.GetStatus();
}

void CImmediateContext::Submit(VkSemaphore waitBeforeCopies, VkSemaphore signal) {
    // Vulkan lets no primary command buffer end inside a render pass, and clears that are still
    // waiting must be recorded before the batch goes.
    m_passes.End();
    m_recorder.Submit(waitBeforeCopies, signal);
}

void CImmediateContext::FlushIfFull() {
    if (m_recorder.IsFull())
        Flush();
}

EResult CImmediateContext::WaitForIdle(Timeout_t timeout) {
    Flush();
    return m_queue.WaitUntilEmpty(timeout) ? m_queue.GetStatus() : EResult::Timeout;
}

void CImmediateContext::BeginEvent(std::string_view sName) {
    if (!m_vk.GetInstance().HasDebugUtils())
        return;
    // A string_view may lack the closing zero that Vulkan's label needs, hence the copy.
    const std::string sTerminated(sName);
    const VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT, nullptr,
                                     sTerminated.c_str()};
    vkCmdBeginDebugUtilsLabelEXT(m_recorder.GetMain(), &label);
    // Counted only when a label was opened, so EndEvent ignores surplus calls and does nothing
    // without debug utils.
    ++m_unOpenEvents;
}

void CImmediateContext::EndEvent() {
    if (m_unOpenEvents == 0)
        return;
    --m_unOpenEvents;
    vkCmdEndDebugUtilsLabelEXT(m_recorder.GetMain());
}

void CImmediateContext::ExecuteCommandList(ICommandList& list, bool bKeepState) {
    if (const auto* pList = Own<CCommandList>(list, "ExecuteCommandList"))
        pList->Replay(*this, bKeepState);
}

// Readies mip 0 of layer 0 for a copy that the caller records. The pass ends first, since image
// copies are not allowed inside one, and Use ties the image to the current batch. The caller must
// record into the returned buffer before the next flush sends it.
VkCommandBuffer CImmediateContext::PrepareToCopyFrom(CImage& image) {
    m_passes.End();
    m_recorder.Use(image);
    CCommandStream& stream = m_recorder.GetMain();
    stream.Require(image.GetRange(0, 0), EUse::CopySource);
    stream.PrepareCopy();
    return stream;
}

} // namespace gpu
