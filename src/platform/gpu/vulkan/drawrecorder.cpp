/*
 * Turns the bound state into Vulkan draws and dispatches, recording only what differs from what
 * the command buffer already has. A draw goes through PrepareDraw, which opens a render pass if
 * needed, then brings viewport, pipeline, descriptors and vertex buffer up to date, in that order,
 * because each step relies on the ones before. A dispatch ends the pass and requires its written
 * images first. m_recorded and m_descriptors remember what was recorded last, and m_written lists
 * the ranges being written, so that none of them is also bound as a texture.
 */
#include "gpu/vulkan/drawrecorder.h"

#include <algorithm>
#include <cmath>

namespace gpu {
namespace {

// An unbound state object acts as a default-constructed description.
template <typename Desc>
Desc GetDescOrDefault(const CHold<CState<Desc>>& pState) {
    return pState ? pState->GetDesc() : Desc{};
}

// Vulkan does not allow viewports outside these limits. The bounds are tested at both edges, so
// they hold for the flipped viewport of RecordViewport too, which covers the same area. A NaN
// fails the comparisons and is refused.
bool IsUsable(const Viewport_t& viewport, const VkPhysicalDeviceLimits& limits) {
    const auto fits = [&](float flStart, float flSize, uint32_t unLargest) {
        return flSize > 0.0f && flSize <= static_cast<float>(unLargest) &&
               flStart >= limits.viewportBoundsRange[0] &&
               flStart + flSize <= limits.viewportBoundsRange[1];
    };
    return fits(viewport.flX, viewport.flWidth, limits.maxViewportDimensions[0]) &&
           fits(viewport.flY, viewport.flHeight, limits.maxViewportDimensions[1]);
}

} // namespace

EResult CDrawRecorder::Init(IDevice& device) {
    // Stands in for an empty sampler slot in Describe, so Init must succeed before anything is
    // drawn.
    m_pDefaultSampler = new CSamplerState(device, {});
    return m_pDefaultSampler->Init(m_vk);
}

void CDrawRecorder::Draw(uint32_t unVertexCount, uint32_t unFirstVertex) {
    if (unVertexCount == 0)
        return;
    if (const char* pchProblem = PrepareDraw())
        return LogDropped("Draw", pchProblem);
    m_vk.vkCmdDraw(m_recorder.GetMain(), unVertexCount, 1, unFirstVertex, 0);
}

void CDrawRecorder::DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex, int32_t nBaseVertex) {
    if (unIndexCount == 0)
        return;
    const uint64_t ulIndexSize = m_state.eIndexFormat == EIndexFormat::UInt32 ? 4 : 2;
    // Computed in 64 bits, so that a large first index plus count cannot wrap. With an offset of
    // 12, first index 6 and 30 indices of 2 bytes, the end is 12 + 36 * 2 = 84, and the buffer
    // must have at least 84 bytes.
    const uint64_t ulEnd =
        m_state.unIndexOffset + (uint64_t{unFirstIndex} + unIndexCount) * ulIndexSize;
    // Vulkan wants the offset of an index buffer to be a multiple of the index size.
    if (!m_state.pIndexBuffer || ulEnd > m_state.pIndexBuffer->GetDesc().unSize ||
        m_state.unIndexOffset % ulIndexSize != 0)
        return LogDropped("DrawIndexed", "the index buffer does not hold the indices");
    if (const char* pchProblem = PrepareDraw())
        return LogDropped("DrawIndexed", pchProblem);
    if (BindIndices())
        m_vk.vkCmdDrawIndexed(m_recorder.GetMain(), unIndexCount, 1, unFirstIndex, nBaseVertex, 0);
}

void CDrawRecorder::Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) {
    // All the checks come before the pass is ended, so a dropped dispatch leaves an open pass as
    // it was.
    const CShader* pShader = m_state.GetStage(EShaderStage::Compute).pShader.Get();
    if (!pShader)
        return LogDropped("Dispatch", "no compute shader is bound");
    const auto& most = m_vk.GetLimits().maxComputeWorkGroupCount;
    if (unGroupsX > most[0] || unGroupsY > most[1] || unGroupsZ > most[2])
        return LogDropped("Dispatch", "there are too many groups");
    const Pipeline_t& pipeline = m_pipelines.Get({.pShader = &pShader->GetModule()});
    if (!pipeline.pipeline)
        return LogDropped("Dispatch", "its pipeline could not be made");

    NoticeNewBatch();
    // Vulkan allows no dispatch inside a render pass. The next draw finds no open pass and begins
    // one again.
    m_passes.End();
    CCommandStream& stream = m_recorder.GetMain();
    // From here on the list describes this dispatch. BeginPass fills it anew before the next draw.
    m_written.clear();
    // Only the slots that the shader declares matter; other bound views need no barrier and do not
    // count as written.
    for (const ShaderSlot_t& slot : pipeline.pProgram->slots) {
        if (slot.eKind != ESlotKind::UnorderedAccess || !m_state.unorderedAccessViews[slot.unSlot])
            continue;
        const ImageRange_t& range = m_state.unorderedAccessViews[slot.unSlot]->GetRange();
        m_recorder.Use(*range.pImage);
        stream.Require(range, EUse::UnorderedAccess);
        m_written.push_back(range);
    }
    // Must follow the Require calls and precede the dispatch: it records their barrier and brings
    // everything else to rest for reading.
    stream.PrepareShaders();
    BindPipeline(VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    PushDescriptors(VK_PIPELINE_BIND_POINT_COMPUTE, *pipeline.pProgram);
    m_vk.vkCmdDispatch(stream, unGroupsX, unGroupsY, unGroupsZ);
}

void CDrawRecorder::NoticeNewBatch() {
    // A new batch inherits no bindings, so forgetting them all makes the next draw or dispatch
    // record them again.
    if (m_recorded.ulBatch != m_recorder.GetBatch())
        m_recorded = {.ulBatch = m_recorder.GetBatch()};
}

const char* CDrawRecorder::PrepareDraw() {
    NoticeNewBatch();
    // This comes first because BeginPass marks the viewport and the pipeline as changed, which the
    // steps below then handle.
    if ((m_state.bTargetsChanged || !m_passes.GetOpen()) && !BeginPass())
        return "there is no target, or the targets do not go together";

    if (m_state.bViewportChanged) {
        if (!IsUsable(m_state.viewport, m_vk.GetLimits()))
            return "the viewport is empty or too large";
        RecordViewport();
    }
    if (m_state.bPipelineChanged) {
        if (!m_state.GetStage(EShaderStage::Vertex).pShader)
            return "no vertex shader is bound";
        // The key stores the stride in 16 bits, so it must also fit there, whatever the device
        // allows.
        if (m_state.unVertexStride >
            std::min<uint32_t>(m_vk.GetLimits().maxVertexInputBindingStride, UINT16_MAX))
            return "the vertex stride is too large";
        // The pointer is kept for later draws until the pipeline changes, so the entry it refers
        // to must stay where it is.
        m_pGraphicsPipeline = &m_pipelines.Get(MakeGraphicsKey());
        m_state.bPipelineChanged = false;
    }
    // Tested at every draw, not just after a lookup: a pipeline that failed is remembered, and
    // draws with it are dropped without another attempt.
    if (!m_pGraphicsPipeline->pipeline)
        return "its pipeline could not be made";

    BindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_pGraphicsPipeline);
    PushDescriptors(VK_PIPELINE_BIND_POINT_GRAPHICS, *m_pGraphicsPipeline->pProgram);
    BindVertices();
    return nullptr;
}

bool CDrawRecorder::BeginPass() {
    Attachments attachments;
    m_written.clear();
    const auto attach = [&](uint32_t unPlace, const ImageRange_t& range) {
        // Tested before the range is added, or it would overlap itself. If slots 0 and 2 hold the
        // same range, slot 2 finds it in the list and the pass is refused.
        const bool bTwice = IsBeingWritten(range);
        m_written.push_back(attachments[unPlace] = range);
        return !bTwice;
    };
    for (uint32_t i = 0; i < k_unRenderTargetSlots; ++i) {
        if (m_state.renderTargets[i] && !attach(i, m_state.renderTargets[i]->GetRange()))
            return false;
    }
    if (m_state.pDepthStencilView)
        attach(k_unDepthPlace, m_state.pDepthStencilView->GetRange());

    if (!m_passes.Begin(attachments))
        return false;
    // Cleared only on success, so that after a failure the next draw tries again.
    m_state.bTargetsChanged = false;
    // The pipeline depends on the pass and on whether there is a depth view, and the scissor on
    // the pass's extent.
    m_state.bPipelineChanged = m_state.bViewportChanged = true;
    return true;
}

void CDrawRecorder::RecordViewport() {
    // The negative height turns Vulkan's y-down clip space into ours.
    const Viewport_t& from = m_state.viewport;
    // For y = 0 and height 720 this gives y = 720 and height -720: clip y = 1 lands on row 0 and y
    // = -1 on row 720. The depths are clamped because core Vulkan accepts only 0 to 1.
    const VkViewport viewport{from.flX,
                              from.flY + from.flHeight,
                              from.flWidth,
                              -from.flHeight,
                              std::clamp(from.flMinDepth, 0.0f, 1.0f),
                              std::clamp(from.flMaxDepth, 0.0f, 1.0f)};
    // The scissor covers the whole target, so it limits nothing but drawing past the edges.
    const VkRect2D scissor{.extent = m_passes.GetOpen()->extent};
    m_vk.vkCmdSetViewport(m_recorder.GetMain(), 0, 1, &viewport);
    m_vk.vkCmdSetScissor(m_recorder.GetMain(), 0, 1, &scissor);
    m_state.bViewportChanged = false;
}

// Needs an open pass and a bound vertex shader, both of which PrepareDraw has checked.
PipelineKey_t CDrawRecorder::MakeGraphicsKey() const {
    const CShader* pPixelShader = m_state.GetStage(EShaderStage::Pixel).pShader.Get();
    PipelineKey_t key{.pShader = &m_state.GetStage(EShaderStage::Vertex).pShader->GetModule(),
                      .pPixelShader = pPixelShader ? &pPixelShader->GetModule() : nullptr,
                      .pPass = m_passes.GetOpen()->pCompatiblePass,
                      .blend = GetDescOrDefault(m_state.pBlendState),
                      .rasterizer = GetDescOrDefault(m_state.pRasterizerState),
                      .eTopology = m_state.eTopology};
    // What has no effect stays out of the key, so that it makes no further pipelines.
    key.depthStencil = m_state.pDepthStencilView ? GetDescOrDefault(m_state.pDepthStencilState)
                                                 : DepthStencilDesc_t{false, false};
    if (m_state.pInputLayout && key.pShader->interface.unInputs) {
        key.pInputLayout = &m_state.pInputLayout->GetElements();
        // The cast loses nothing, as PrepareDraw refuses strides above UINT16_MAX.
        key.unVertexStride = static_cast<uint16_t>(m_state.unVertexStride);
    }
    return key;
}

void CDrawRecorder::BindPipeline(VkPipelineBindPoint bindPoint, const Pipeline_t& pipeline) {
    // One remembered pipeline serves both bind points. A draw after a dispatch therefore binds its
    // pipeline again, even if it is the one of the draw before.
    if (std::exchange(m_recorded.pPipeline, &pipeline) != &pipeline)
        m_vk.vkCmdBindPipeline(m_recorder.GetMain(), bindPoint, pipeline.pipeline);
}

void CDrawRecorder::BindVertices() {
    // A shader without inputs, such as one that makes its vertices from the index, needs no
    // buffer.
    if (!m_state.GetStage(EShaderStage::Vertex).pShader->GetModule().interface.unInputs)
        return;
    std::pair<VkBuffer, uint64_t> vertices{};
    CBuffer* pBuffer = m_state.pVertexBuffer.Get();
    if (pBuffer && m_state.unVertexOffset < pBuffer->GetDesc().unSize) {
        // The bound offset counts from the start of the slice: a slice at 4096 with an offset of
        // 64 is bound at 4160.
        if (const BufferSlice_t slice = pBuffer->GetSlice(m_recorder))
            vertices = {slice.pStorage->Get(), slice.ulOffset + m_state.unVertexOffset};
    }
    if (std::exchange(m_recorded.vertices, vertices) != vertices)
        m_vk.vkCmdBindVertexBuffers(m_recorder.GetMain(), 0, 1, &vertices.first, &vertices.second);
}

bool CDrawRecorder::BindIndices() {
    // After keeps a null storage null, so testing the result below also catches a buffer without a
    // slice.
    const BufferSlice_t slice =
        m_state.pIndexBuffer->GetSlice(m_recorder).After(m_state.unIndexOffset);
    if (!slice)
        return false;
    // The format is part of the comparison, since the same place read as 16-bit or 32-bit indices
    // needs another bind.
    const std::tuple indices(slice.pStorage->Get(), slice.ulOffset, m_state.eIndexFormat);
    if (std::exchange(m_recorded.indices, indices) != indices) {
        m_vk.vkCmdBindIndexBuffer(m_recorder.GetMain(), slice.pStorage->Get(), slice.ulOffset,
                                  m_state.eIndexFormat == EIndexFormat::UInt32
                                      ? VK_INDEX_TYPE_UINT32
                                      : VK_INDEX_TYPE_UINT16);
    }
    return true;
}

// Pushes only the descriptors that changed. Those pushed earlier stay in force while the program
// is the same; a new program or batch gets all of its own. If one of three textures changes
// between two draws, one write is pushed.
void CDrawRecorder::PushDescriptors(VkPipelineBindPoint bindPoint, const Program_t& program) {
    const bool bSameProgram = std::exchange(m_recorded.pProgram, &program) == &program;
    // Left uninitialized, as only the first unWrites entries are read. A program may have no more
    // slots than this array has places.
    std::array<VkWriteDescriptorSet, k_unMostDescriptors> writes;
    uint32_t unWrites = 0;
    for (size_t i = 0; i < program.slots.size(); ++i) {
        const ShaderSlot_t& slot = program.slots[i];
        const Descriptor_t wanted = Describe(slot);
        Descriptor_t& has = m_descriptors[i];
        if (bSameProgram && has.buffer.offset == wanted.buffer.offset &&
            has.buffer.buffer == wanted.buffer.buffer &&
            has.image.imageView == wanted.image.imageView &&
            has.image.sampler == wanted.image.sampler)
            continue;
        has = wanted;
        // The writes point into m_descriptors, not to the local copy, which is gone by the time of
        // the push. Both info pointers can be set because Vulkan reads just the one that fits the
        // descriptor type.
        writes[unWrites++] = {.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                              .dstBinding = slot.unBinding,
                              .descriptorCount = 1,
                              .descriptorType = GetDescriptorType(slot.eKind),
                              .pImageInfo = &has.image,
                              .pBufferInfo = &has.buffer};
    }
    if (unWrites > 0) {
        m_vk.vkCmdPushDescriptorSetKHR(m_recorder.GetMain(), bindPoint, program.layout, 0, unWrites,
                                       writes.data());
    }
}

CDrawRecorder::Descriptor_t CDrawRecorder::Describe(const ShaderSlot_t& slot) {
    const BoundState_t::Stage_t& stage = m_state.GetStage(slot.eStage);
    switch (slot.eKind) {
    case ESlotKind::ConstantBuffer:
        return {.buffer = DescribeBuffer(stage.constantBuffers[slot.unSlot].Get())};
    case ESlotKind::Texture:
        return {.image = DescribeView(stage.shaderResources[slot.unSlot].Get(), slot, EUse::Rest)};
    case ESlotKind::UnorderedAccess:
        return {.image = DescribeView(m_state.unorderedAccessViews[slot.unSlot].Get(), slot,
                                      EUse::UnorderedAccess)};
    case ESlotKind::Sampler:
        break;
    }
    CSamplerState& sampler =
        stage.samplers[slot.unSlot] ? *stage.samplers[slot.unSlot] : *m_pDefaultSampler;
    m_recorder.Keep(sampler);
    return {.image = {.sampler = sampler.Get()}};
}

VkDescriptorBufferInfo CDrawRecorder::DescribeBuffer(CBuffer* pBuffer) {
    if (pBuffer && (pBuffer->GetDesc().unBindFlags & Bind_ConstantBuffer)) {
        if (const BufferSlice_t slice = pBuffer->GetSlice(m_recorder))
            return {slice.pStorage->Get(), slice.ulOffset, pBuffer->GetDesc().unSize};
    }
    // The form that Vulkan prescribes for a null buffer descriptor: offset 0 and the whole size.
    return {VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
}

template <typename View>
VkDescriptorImageInfo CDrawRecorder::DescribeView(View* pView, const ShaderSlot_t& slot,
                                                  EUse eUse) {
    // A view that does not match the shader's declaration is replaced by an empty descriptor, and
    // so is a texture that the pass or dispatch is writing. Unordered access views skip that last
    // test, as they are in m_written themselves.
    if (!pView || pView->GetResolved().bMultisampled != slot.bMultisampled ||
        pView->GetResolved().bInteger != slot.bInteger ||
        (eUse == EUse::Rest && IsBeingWritten(pView->GetRange())))
        return {.imageLayout = VK_IMAGE_LAYOUT_GENERAL};
    CImage& image = *pView->GetRange().pImage;
    m_recorder.Use(image);
    // The layout must be the one that the image is in for this use when the shader runs, which is
    // why eUse is passed along.
    return {.imageView = pView->GetHandle(slot.bArray), .imageLayout = image.GetLayout(eUse)};
}

bool CDrawRecorder::IsBeingWritten(const ImageRange_t& range) const {
    return std::ranges::any_of(
        m_written, [&](const ImageRange_t& written) { return written.Overlaps(range); });
}

} // namespace gpu
