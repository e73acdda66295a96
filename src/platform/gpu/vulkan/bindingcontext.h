/*
 * Declares the bound state of a context and the class that fills it. Callers hand in interfaces,
 * AsOwn turns them into the layer's own classes, and BoundState_t holds those, so code that
 * derives from CBindingContext can use them without casting again. Three flags beside the bindings
 * tell a draw what has to be renewed. The binding methods are final, so both kinds of context
 * follow the same rules.
 */
#pragma once

#include "gpu/vulkan/buffer.h"
#include "gpu/vulkan/shaderlibrary.h"
#include "gpu/vulkan/stateobjects.h"
#include "gpu/vulkan/view.h"

namespace gpu {

/// PipelineState_t as a context keeps it: with holds, since the device owns its immediate context.
struct BoundState_t {
    // The slots that each shader stage has to itself. Unordered access views are not among them:
    // they form one set for the whole context.
    struct Stage_t {
        CHold<CShader> pShader;
        std::array<CHold<CBuffer>, k_unConstantBufferSlots> constantBuffers;
        std::array<CHold<CShaderResourceView>, k_unTextureSlots> shaderResources;
        std::array<CHold<CSamplerState>, k_unSamplerSlots> samplers;
    };

    // The stage's value is the index, so the enumerators must count up from zero and stay below
    // k_unShaderStages.
    Stage_t& GetStage(EShaderStage eStage) { return stages[static_cast<size_t>(eStage)]; }

    std::array<Stage_t, k_unShaderStages> stages;
    std::array<CHold<CUnorderedAccessView>, k_unUnorderedAccessSlots> unorderedAccessViews;
    std::array<CHold<CRenderTargetView>, k_unRenderTargetSlots> renderTargets;
    CHold<CDepthStencilView> pDepthStencilView;
    CHold<CBlendState> pBlendState;
    CHold<CRasterizerState> pRasterizerState;
    CHold<CDepthStencilState> pDepthStencilState;
    CHold<CInputLayout> pInputLayout;
    CHold<CBuffer> pVertexBuffer;
    uint32_t unVertexStride = 0;
    uint32_t unVertexOffset = 0;
    CHold<CBuffer> pIndexBuffer;
    EIndexFormat eIndexFormat = EIndexFormat::UInt16;
    uint32_t unIndexOffset = 0;
    ETopology eTopology = ETopology::TriangleList;
    Viewport_t viewport;

    // Since the last draw.
    bool bTargetsChanged = true;
    // The flags start raised, so the first draw sets up everything even if nothing was bound
    // before it. Setters only ever raise them.
    bool bPipelineChanged = true;
    bool bViewportChanged = true;
};

/// The object as the layer knows it; null, and a log line, if it is another device's.
template <typename Object, typename Interface>
Object* AsOwn(const IDevice& device, Interface* pInterface, const char* pchCommand) {
    // The cast is unchecked and comes before the device is compared, so the interface must be
    // implemented by Object, whichever device made it.
    auto* pObject = static_cast<Object*>(pInterface);
    // Null passes without a log line, since it is how a caller unbinds.
    if (!pObject || &pObject->GetDevice() == &device)
        return pObject;
    LogDropped(pchCommand, "the object belongs to another device");
    return nullptr;
}

/// The half of a context that binds state, which both kinds of context share.
class CBindingContext : public IContext {
public:
    // Stores a plain reference, so the device has to outlive the context.
    explicit CBindingContext(IDevice& device) : m_device(device) {}

    IDevice& GetDevice() const final { return m_device; }

    void SetShader(EShaderStage eStage, IShader* pShader) final;
    void SetConstantBuffers(EShaderStage eStage, uint32_t unFirstSlot,
                            std::span<IBuffer* const> buffers) final;
    void SetShaderResources(EShaderStage eStage, uint32_t unFirstSlot,
                            std::span<IShaderResourceView* const> views) final;
    void SetSamplers(EShaderStage eStage, uint32_t unFirstSlot,
                     std::span<ISamplerState* const> samplers) final;
    void SetUnorderedAccessViews(uint32_t unFirstSlot,
                                 std::span<IUnorderedAccessView* const> views) final;
    void SetInputLayout(IInputLayout* pLayout) final;
    void SetVertexBuffer(IBuffer* pBuffer, uint32_t unStride, uint32_t unOffset) final;
    void SetIndexBuffer(IBuffer* pBuffer, EIndexFormat eFormat, uint32_t unOffset) final;
    void SetTopology(ETopology eTopology) final;
    void SetBlendState(IBlendState* pState) final;
    void SetRasterizerState(IRasterizerState* pState) final;
    void SetDepthStencilState(IDepthStencilState* pState) final;
    void SetRenderTargets(std::span<IRenderTargetView* const> views,
                          IDepthStencilView* pDepthStencilView) final;
    void SetViewport(const Viewport_t& viewport) final;

    // Together with SetState this lets a caller borrow the context: take the state, bind other
    // things, and put the state back.
    PipelineState_t GetState() const final;
    void SetState(const PipelineState_t& state) final;

protected:
    IDevice& m_device;
    // Open to derived classes, which find here both the bindings and the flags to act on.
    BoundState_t m_state;

private:
    /// True if the slot changed.
    template <typename Object, typename Interface>
    bool Bind(CHold<Object>& pSlot, Interface* pInterface);

    // Binds a run of slots, or none of them if the run does not fit. Reports no change, unlike
    // Bind.
    template <typename Slots, typename Objects>
    void BindRange(Slots& slots, size_t unFirstSlot, const Objects& objects);
};

} // namespace gpu
