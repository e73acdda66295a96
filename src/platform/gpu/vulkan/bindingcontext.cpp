/*
 * Keeps what is bound to a context and notes which changes matter to the next draw. Each setter
 * ends in Bind, which compares the new object with the slot, turns away objects of other devices
 * and reports whether anything was replaced. Shaders, fixed-function states, the input layout, the
 * vertex stride and the topology raise the pipeline flag, while targets and the viewport have
 * flags of their own. GetState copies the bindings out, and SetState puts such a copy back through
 * the same setters.
 */
#include "gpu/vulkan/bindingcontext.h"

#include <algorithm>

namespace gpu {
namespace {

// Turns an array of one kind of smart pointer into an array of another kind, or of plain pointers.
// The destination must have at least as many elements as the source, since transform does not
// check.
template <typename Slots, typename References>
void CopySlots(const Slots& slots, References& references) {
    std::ranges::transform(slots, references.begin(), [](const auto& p) { return p.Get(); });
}

// The setters take spans of plain pointers, so the references of a saved state are unwrapped into
// an array first. The array starts uninitialized, but having the same count it is filled
// completely.
template <typename Interface, size_t k_unCount>
auto GetPointers(const std::array<CRef<Interface>, k_unCount>& references) {
    std::array<Interface*, k_unCount> pointers;
    CopySlots(references, pointers);
    return pointers;
}

} // namespace

template <typename Object, typename Interface>
bool CBindingContext::Bind(CHold<Object>& pSlot, Interface* pInterface) {
    // Binding the same object again is the cheap case: it raises no flag. Null on an empty slot
    // ends here too.
    if (pSlot.Get() == pInterface)
        return false;
    // An object of another device becomes null here, so the slot is emptied and does not keep its
    // former object.
    pSlot = AsOwn<Object>(m_device, pInterface, "A binding");
    return true;
}

template <typename Slots, typename Objects>
void CBindingContext::BindRange(Slots& slots, size_t unFirstSlot, const Objects& objects) {
    // All or nothing: with sixteen slots, three objects from slot 14 on would need seventeen, so
    // none of them is bound. Slots outside the range keep what they have.
    if (unFirstSlot + objects.size() > slots.size())
        return LogDropped("A binding", "there are not so many slots");
    // The results of Bind are not used: buffers, views and samplers bound through a range raise
    // none of the change flags.
    for (size_t i = 0; i < objects.size(); ++i)
        Bind(slots[unFirstSlot + i], objects[i]);
}

void CBindingContext::SetShader(EShaderStage eStage, IShader* pShader) {
    CHold<CShader>& pSlot = m_state.GetStage(eStage).pShader;
    // The |= always evaluates its right side. Written with ||, a flag that is already raised would
    // skip the binding itself.
    m_state.bPipelineChanged |= Bind(pSlot, pShader);
    // Checked after binding, when the slot holds the layer's own class or null. A shader for the
    // wrong stage leaves the slot empty, not with the previous shader, and the pipeline flag stays
    // raised for that.
    if (pSlot && pSlot->GetStage() != eStage) {
        pSlot = nullptr;
        LogDropped("SetShader", "the shader is for another stage");
    }
}

void CBindingContext::SetConstantBuffers(EShaderStage eStage, uint32_t unFirstSlot,
                                         std::span<IBuffer* const> buffers) {
    BindRange(m_state.GetStage(eStage).constantBuffers, unFirstSlot, buffers);
}

void CBindingContext::SetShaderResources(EShaderStage eStage, uint32_t unFirstSlot,
                                         std::span<IShaderResourceView* const> views) {
    BindRange(m_state.GetStage(eStage).shaderResources, unFirstSlot, views);
}

void CBindingContext::SetSamplers(EShaderStage eStage, uint32_t unFirstSlot,
                                  std::span<ISamplerState* const> samplers) {
    BindRange(m_state.GetStage(eStage).samplers, unFirstSlot, samplers);
}

void CBindingContext::SetUnorderedAccessViews(uint32_t unFirstSlot,
                                              std::span<IUnorderedAccessView* const> views) {
    BindRange(m_state.unorderedAccessViews, unFirstSlot, views);
}

void CBindingContext::SetInputLayout(IInputLayout* pLayout) {
    m_state.bPipelineChanged |= Bind(m_state.pInputLayout, pLayout);
}

void CBindingContext::SetVertexBuffer(IBuffer* pBuffer, uint32_t unStride, uint32_t unOffset) {
    Bind(m_state.pVertexBuffer, pBuffer);
    // The exchange stores the new stride and yields the old one to compare: 32 after 32 raises
    // nothing, 48 after 32 does. The buffer and its offset can change from draw to draw without
    // touching the pipeline flag.
    m_state.bPipelineChanged |= std::exchange(m_state.unVertexStride, unStride) != unStride;
    m_state.unVertexOffset = unOffset;
}

void CBindingContext::SetIndexBuffer(IBuffer* pBuffer, EIndexFormat eFormat, uint32_t unOffset) {
    Bind(m_state.pIndexBuffer, pBuffer);
    m_state.eIndexFormat = eFormat;
    m_state.unIndexOffset = unOffset;
}

void CBindingContext::SetTopology(ETopology eTopology) {
    m_state.bPipelineChanged |= std::exchange(m_state.eTopology, eTopology) != eTopology;
}

void CBindingContext::SetBlendState(IBlendState* pState) {
    m_state.bPipelineChanged |= Bind(m_state.pBlendState, pState);
}

void CBindingContext::SetRasterizerState(IRasterizerState* pState) {
    m_state.bPipelineChanged |= Bind(m_state.pRasterizerState, pState);
}

void CBindingContext::SetDepthStencilState(IDepthStencilState* pState) {
    m_state.bPipelineChanged |= Bind(m_state.pDepthStencilState, pState);
}

void CBindingContext::SetRenderTargets(std::span<IRenderTargetView* const> views,
                                       IDepthStencilView* pDepthStencilView) {
    // Too many views drop the whole call, so the depth-stencil view stays as it was as well.
    if (views.size() > k_unRenderTargetSlots)
        return LogDropped("SetRenderTargets", "there are not so many slots");
    // Visits every slot, unlike BindRange: slots past the end of the span are emptied. One view
    // therefore unbinds whatever was in the second slot and after, and an empty span unbinds all
    // color targets.
    for (size_t i = 0; i < k_unRenderTargetSlots; ++i) {
        m_state.bTargetsChanged |=
            Bind(m_state.renderTargets[i], i < views.size() ? views[i] : nullptr);
    }
    m_state.bTargetsChanged |= Bind(m_state.pDepthStencilView, pDepthStencilView);
}

void CBindingContext::SetViewport(const Viewport_t& viewport) {
    m_state.bViewportChanged |= std::exchange(m_state.viewport, viewport) != viewport;
}

// Takes a snapshot of the bindings alone. The change flags stay behind, as they concern this
// context's draws and not the state.
PipelineState_t CBindingContext::GetState() const {
    PipelineState_t state{.pDepthStencilView = m_state.pDepthStencilView.Get(),
                          .pBlendState = m_state.pBlendState.Get(),
                          .pRasterizerState = m_state.pRasterizerState.Get(),
                          .pDepthStencilState = m_state.pDepthStencilState.Get(),
                          .pInputLayout = m_state.pInputLayout.Get(),
                          .pVertexBuffer = m_state.pVertexBuffer.Get(),
                          .unVertexStride = m_state.unVertexStride,
                          .unVertexOffset = m_state.unVertexOffset,
                          .pIndexBuffer = m_state.pIndexBuffer.Get(),
                          .eIndexFormat = m_state.eIndexFormat,
                          .unIndexOffset = m_state.unIndexOffset,
                          .eTopology = m_state.eTopology,
                          .viewport = m_state.viewport};
    for (size_t i = 0; i < k_unShaderStages; ++i) {
        const BoundState_t::Stage_t& stage = m_state.stages[i];
        state.stages[i].pShader = stage.pShader.Get();
        CopySlots(stage.constantBuffers, state.stages[i].constantBuffers);
        CopySlots(stage.shaderResources, state.stages[i].shaderResources);
        CopySlots(stage.samplers, state.stages[i].samplers);
    }
    CopySlots(m_state.unorderedAccessViews, state.unorderedAccessViews);
    CopySlots(m_state.renderTargets, state.renderTargets);
    return state;
}

// Going through the setters keeps their checks of device and stage, and raises flags only for what
// really differs. Saving the state, changing just the viewport and restoring it thus leaves the
// pipeline and target flags alone.
void CBindingContext::SetState(const PipelineState_t& state) {
    for (uint32_t i = 0; i < k_unShaderStages; ++i) {
        const auto eStage = static_cast<EShaderStage>(i);
        const PipelineState_t::Stage_t& stage = state.stages[i];
        SetShader(eStage, stage.pShader.Get());
        // Whole arrays are passed from slot 0, nulls included, so nothing bound earlier survives
        // in a slot that the saved state has empty. The temporary array lives until the call
        // returns, which is as long as the setter needs its span.
        SetConstantBuffers(eStage, 0, GetPointers(stage.constantBuffers));
        SetShaderResources(eStage, 0, GetPointers(stage.shaderResources));
        SetSamplers(eStage, 0, GetPointers(stage.samplers));
    }
    SetUnorderedAccessViews(0, GetPointers(state.unorderedAccessViews));
    SetRenderTargets(GetPointers(state.renderTargets), state.pDepthStencilView.Get());
    SetBlendState(state.pBlendState.Get());
    SetRasterizerState(state.pRasterizerState.Get());
    SetDepthStencilState(state.pDepthStencilState.Get());
    SetInputLayout(state.pInputLayout.Get());
    SetVertexBuffer(state.pVertexBuffer.Get(), state.unVertexStride, state.unVertexOffset);
    SetIndexBuffer(state.pIndexBuffer.Get(), state.eIndexFormat, state.unIndexOffset);
    SetTopology(state.eTopology);
    SetViewport(state.viewport);
}

} // namespace gpu
