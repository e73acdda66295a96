#pragma once

#include "gpu/query.h"
#include "gpu/resource.h"
#include "gpu/shader.h"
#include "gpu/states.h"

#include <array>
#include <functional>
#include <span>

namespace gpu {

enum class ETopology : uint8_t { TriangleList, TriangleStrip, LineList, LineStrip, PointList };
enum class EIndexFormat : uint8_t { UInt16, UInt32 };
enum class EMapType { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };

using Color_t = std::array<float, 4>;

/// In pixels, from the top left.
struct Viewport_t {
    float flX = 0.0f;
    float flY = 0.0f;
    float flWidth = 0.0f;
    float flHeight = 0.0f;
    float flMinDepth = 0.0f;
    float flMaxDepth = 1.0f;

    bool operator==(const Viewport_t&) const = default;
};

/// In texels; right and bottom lie outside.
struct Box_t {
    uint32_t unLeft = 0;
    uint32_t unTop = 0;
    uint32_t unRight = 0;
    uint32_t unBottom = 0;
};

struct Mapped_t {
    void* pData = nullptr;
    uint32_t unRowPitch = 0;
};

/// Everything that can be bound to a context.
struct PipelineState_t {
    struct Stage_t {
        CRef<IShader> pShader;
        std::array<CRef<IBuffer>, k_unConstantBufferSlots> constantBuffers;
        std::array<CRef<IShaderResourceView>, k_unTextureSlots> shaderResources;
        std::array<CRef<ISamplerState>, k_unSamplerSlots> samplers;

        bool operator==(const Stage_t&) const = default;
    };

    std::array<Stage_t, k_unShaderStages> stages; ///< By EShaderStage.
    std::array<CRef<IUnorderedAccessView>, k_unUnorderedAccessSlots> unorderedAccessViews;
    std::array<CRef<IRenderTargetView>, k_unRenderTargetSlots> renderTargets;
    CRef<IDepthStencilView> pDepthStencilView;
    CRef<IBlendState> pBlendState;
    CRef<IRasterizerState> pRasterizerState;
    CRef<IDepthStencilState> pDepthStencilState;
    CRef<IInputLayout> pInputLayout;
    CRef<IBuffer> pVertexBuffer;
    uint32_t unVertexStride = 0;
    uint32_t unVertexOffset = 0;
    CRef<IBuffer> pIndexBuffer;
    EIndexFormat eIndexFormat = EIndexFormat::UInt16;
    uint32_t unIndexOffset = 0;
    ETopology eTopology = ETopology::TriangleList;
    Viewport_t viewport;

    bool operator==(const PipelineState_t&) const = default;
};

/// What a deferred context recorded. It can be executed any number of times.
class GPU_API ICommandList : public IDeviceChild {};

/// Binds state and records commands, for one thread at a time. What is bound stays alive, and
/// binding the same again costs next to nothing. An empty slot reads as zeros, and so does a
/// texture while it is being drawn to. A command that is not valid is logged and dropped.
class GPU_API IContext : public IDeviceChild {
public:
    virtual void SetShader(EShaderStage eStage, IShader* pShader) = 0;
    virtual void SetConstantBuffers(EShaderStage eStage, uint32_t unFirstSlot,
                                    std::span<IBuffer* const> buffers) = 0;
    virtual void SetShaderResources(EShaderStage eStage, uint32_t unFirstSlot,
                                    std::span<IShaderResourceView* const> views) = 0;
    virtual void SetSamplers(EShaderStage eStage, uint32_t unFirstSlot,
                             std::span<ISamplerState* const> samplers) = 0;
    virtual void SetUnorderedAccessViews(uint32_t unFirstSlot,
                                         std::span<IUnorderedAccessView* const> views) = 0;
    virtual void SetInputLayout(IInputLayout* pLayout) = 0;
    virtual void SetVertexBuffer(IBuffer* pBuffer, uint32_t unStride, uint32_t unOffset = 0) = 0;
    virtual void SetIndexBuffer(IBuffer* pBuffer, EIndexFormat eFormat, uint32_t unOffset = 0) = 0;
    virtual void SetTopology(ETopology eTopology) = 0;
    virtual void SetBlendState(IBlendState* pState) = 0;
    virtual void SetRasterizerState(IRasterizerState* pState) = 0;
    virtual void SetDepthStencilState(IDepthStencilState* pState) = 0;
    /// Empties the slots beyond the given ones.
    virtual void SetRenderTargets(std::span<IRenderTargetView* const> views,
                                  IDepthStencilView* pDepthStencilView) = 0;
    virtual void SetViewport(const Viewport_t& viewport) = 0;

    /// Saves and restores all of the above, without allocating.
    virtual PipelineState_t GetState() const = 0;
    virtual void SetState(const PipelineState_t& state) = 0;
    void ClearState() { SetState({}); }

    virtual void Draw(uint32_t unVertexCount, uint32_t unFirstVertex = 0) = 0;
    virtual void DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex = 0,
                             int32_t nBaseVertex = 0) = 0;
    virtual void Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) = 0;

    virtual void ClearRenderTarget(IRenderTargetView& view, const Color_t& color) = 0;
    /// The view keeps what it holds: a clear of it that waits for its next pass is dropped.
    virtual void KeepRenderTarget(IRenderTargetView& view) = 0;
    virtual void ClearDepthStencil(IDepthStencilView& view, float flDepth, uint8_t unStencil) = 0;

    /// Replacing constants or small meshes between draws is cheap: it needs no GPU command.
    virtual void UpdateBuffer(IBuffer& buffer, uint32_t unOffset,
                              std::span<const std::byte> data) = 0;
    /// Without a box, the whole subresource. A row pitch of zero means tightly packed.
    virtual void UpdateTexture(ITexture& texture, uint32_t unSubresource, const Box_t* pBox,
                               const void* pData, uint32_t unRowPitch) = 0;

    virtual void CopyBufferRegion(IBuffer& destination, uint32_t unDestinationOffset,
                                  IBuffer& source, uint32_t unSourceOffset, uint32_t unSize) = 0;
    /// Without a box, the whole source subresource; what does not fit is cut off. A copy of one
    /// texel that the two formats or sample counts do not allow is dropped without a log line.
    virtual void CopyTextureRegion(ITexture& destination, uint32_t unDestinationSubresource,
                                   uint32_t unX, uint32_t unY, ITexture& source,
                                   uint32_t unSourceSubresource, const Box_t* pSourceBox) = 0;
    /// Between two buffers, or two textures, of one shape.
    virtual void CopyResource(IResource& destination, IResource& source) = 0;
    /// Averages in the given format, into a subresource of the same size. A source with one sample
    /// is copied.
    virtual void ResolveSubresource(ITexture& destination, uint32_t unDestinationSubresource,
                                    ITexture& source, uint32_t unSourceSubresource,
                                    EFormat eFormat) = 0;
    /// Fills the view's further mips from its first. The texture must be a render target.
    virtual void GenerateMips(IShaderResourceView& view) = 0;

    /// A staging resource maps as its CPU access allows, after waiting for the GPU's use of it.
    /// A dynamic one maps for WriteDiscard, a dynamic buffer also for WriteNoOverwrite, without
    /// waiting. Immediate context only.
    virtual EResult Map(IResource& resource, uint32_t unSubresource, EMapType eType,
                        Mapped_t& mapped) = 0;
    virtual void Unmap(IResource& resource, uint32_t unSubresource) = 0;

    /// Marks this point. A disjoint query is issued once, after its timestamps.
    virtual void IssueQuery(IQuery& query) = 0;
    /// Ok, NotReady, or InvalidCall for a query that was never issued. Flushes if the query is
    /// still unsent. Waiting here, in place of polling, leaves the core to a software GPU.
    /// Immediate context only.
    virtual EResult GetQueryData(IQuery& query, QueryData_t* pData = nullptr,
                                 Timeout_t timeout = {}) = 0;

    /// Sets the fence once the earlier work has finished. Immediate context only.
    virtual EResult Signal(IFence& fence, uint64_t ulValue) = 0;
    /// Holds later work, signals and keyed-mutex releases back until the fence reaches the value.
    /// The caller does not wait. Immediate context only.
    virtual EResult Wait(IFence& fence, uint64_t ulValue) = 0;
    /// The same for work outside this layer, such as on an application's own queue. `isDone` is
    /// called on the device's thread until it answers true, and may block for the time given.
    /// It must not hold a reference to anything of this device.
    virtual EResult WaitForExternal(std::function<bool(Timeout_t)> isDone) = 0;

    /// Sends the recorded work to the GPU.
    virtual void Flush() = 0;
    /// Flushes, and waits for all of it. Immediate context only.
    virtual EResult WaitForIdle(Timeout_t timeout = k_infinite) = 0;
    /// Gives back the staging memory of the uploads that the GPU has finished with, which is
    /// otherwise kept for the next 1,024 submissions: for after uploads that will not come again.
    /// Immediate context only.
    virtual void ReleaseUploadMemory() = 0;

    /// Names a run of commands for graphics debuggers.
    virtual void BeginEvent(std::string_view sName) = 0;
    virtual void EndEvent() = 0;

    /// Takes what a deferred context has recorded; null on the immediate context. Unless the state
    /// is kept, the context is left with nothing bound.
    virtual CRef<ICommandList> FinishCommandList(bool bKeepState) = 0;
    virtual void ExecuteCommandList(ICommandList& list, bool bKeepState) = 0;
};

} // namespace gpu
