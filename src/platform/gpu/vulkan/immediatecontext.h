/*
 * Declares the context that takes draw, dispatch, copy, map, query and fence calls for a device.
 * It is built in two steps, the constructor and then Init, whose result says whether the context
 * can be used. Recording is divided among the recorder members, which live and die with the
 * context. Flush goes through the same Submit that takes semaphores, so there is a single
 * signature for handing work over. Lifetime is the device's: the context keeps no reference count
 * of its own.
 */
#pragma once

#include "gpu/vulkan/drawrecorder.h"
#include "gpu/vulkan/filterdraws.h"
#include "gpu/vulkan/transferrecorder.h"

namespace gpu {

/// The context that records for the GPU. It is part of its device.
class CImmediateContext final : public CBindingContext {
public:
    CImmediateContext(IDevice& device, const CLogicalDevice& vk, CQueue& queue);
    ~CImmediateContext() override = default;
    EResult Init();

    // Counting on the device means that a reference to the context keeps the whole device alive. A
    // separate count would let a caller hold a context whose enclosing device is already gone.
    void AddRef() override { m_device.AddRef(); }
    void Release() override { m_device.Release(); }

    void Draw(uint32_t unVertexCount, uint32_t unFirstVertex) override;
    void DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex, int32_t nBaseVertex) override;
    void Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) override;
    void ClearRenderTarget(IRenderTargetView& view, const Color_t& color) override;
    void KeepRenderTarget(IRenderTargetView& view) override;
    void ClearDepthStencil(IDepthStencilView& view, float flDepth, uint8_t unStencil) override;
    void UpdateBuffer(IBuffer& buffer, uint32_t unOffset, std::span<const std::byte> data) override;
    void UpdateTexture(ITexture& texture, uint32_t unSubresource, const Box_t* pBox,
                       const void* pData, uint32_t unRowPitch) override;
    void CopyBufferRegion(IBuffer& destination, uint32_t unDestinationOffset, IBuffer& source,
                          uint32_t unSourceOffset, uint32_t unSize) override;
    void CopyTextureRegion(ITexture& destination, uint32_t unDestinationSubresource, uint32_t unX,
                           uint32_t unY, ITexture& source, uint32_t unSourceSubresource,
                           const Box_t* pSourceBox) override;
    void CopyResource(IResource& destination, IResource& source) override;
    void ResolveSubresource(ITexture& destination, uint32_t unDestinationSubresource,
                            ITexture& source, uint32_t unSourceSubresource,
                            EFormat eFormat) override;
    void GenerateMips(IShaderResourceView& view) override;
    EResult Map(IResource& resource, uint32_t unSubresource, EMapType eType,
                Mapped_t& mapped) override;
    void Unmap(IResource& resource, uint32_t unSubresource) override;
    void IssueQuery(IQuery& query) override;
    EResult GetQueryData(IQuery& query, QueryData_t* pData, Timeout_t timeout) override;
    EResult Signal(IFence& fence, uint64_t ulValue) override;
    EResult Wait(IFence& fence, uint64_t ulValue) override;
    EResult WaitForExternal(std::function<bool(Timeout_t)> isDone) override;
    // Passes no semaphore on either side, so this submission is not tied to a swap chain's image.
    void Flush() override { Submit(VK_NULL_HANDLE, VK_NULL_HANDLE); }
    EResult WaitForIdle(Timeout_t timeout) override;
    void ReleaseUploadMemory() override { m_recorder.ReleaseUploadMemory(); }
    void BeginEvent(std::string_view sName) override;
    void EndEvent() override;
    // There is no list to finish here, so the result is null whatever the flag says, and callers
    // must be ready for that.
    CRef<ICommandList> FinishCommandList(bool) override { return nullptr; }
    void ExecuteCommandList(ICommandList& list, bool bKeepState) override;

    void Submit(VkSemaphore waitBeforeCopies, VkSemaphore signal);

    /// For a swap chain: the command buffer, with this image ready to be copied from.
    VkCommandBuffer PrepareToCopyFrom(CImage& image);

private:
    // Object is named by the caller and Interface is deduced from the argument, as in
    // Own<CBuffer>(buffer, "Map"). The result is a pointer to the concrete type, looked up against
    // this context's device.
    template <typename Object, typename Interface>
    Object* Own(Interface& object, const char* pchCommand) const {
        return AsOwn<Object>(m_device, &object, pchCommand);
    }

    void FlushIfFull();
    EResult WaitUntilUnused(const CHoldable& object, os::CDeadline deadline);
    /// NotReady, and a line in the log, when the queue holds its work back behind another device's
    /// for longer than a map waits.
    EResult WaitUntilUnusedForMap(const CHoldable& object);
    EResult MapBuffer(CBuffer& buffer, Mapped_t& mapped);
    EResult MapTexture(CTexture& texture, uint32_t unSubresource, Mapped_t& mapped);

    // The device and the queue are held by reference, so both must outlive the context.
    const CLogicalDevice& m_vk;
    CQueue& m_queue;
    CRecorder m_recorder;
    CPassRecorder m_passes;
    CDrawRecorder m_draws;
    CTransferRecorder m_transfers;
    // Receives the context while it is still being constructed. Members are initialised in the
    // order of declaration, so the recorders above already exist at this point, but m_unOpenEvents
    // below does not have its value yet. Destruction runs the other way, and m_filters goes before
    // the recorders.
    CFilterDraws m_filters{*this};
    uint32_t m_unOpenEvents = 0;
};

} // namespace gpu
