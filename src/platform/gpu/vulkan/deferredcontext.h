/*
 * Turns context calls into closures that can be run later. Most methods hand Record a member
 * pointer and arguments that own what they refer to; at replay, Pass turns each kept argument back
 * into the form that the method takes. Calls that must answer at once, such as Map or a wait, are
 * refused instead. FinishCommandList passes the recorded calls on to a CCommandList, whose Replay
 * makes them on the context it is given.
 */
#pragma once

#include "gpu/vulkan/bindingcontext.h"
#include "gpu/vulkan/commandarena.h"
#include "gpu/vulkan/holdable.h"

namespace gpu {

// A finished run of calls. Replay is const and leaves the calls in place, so one list can be run
// several times; Refill is what replaces them.
class CCommandList final : public CChild<ICommandList> {
public:
    CCommandList(IDevice& device, CCommandArena commands)
        : CChild(device), m_commands(std::move(commands)) {}

    void Replay(IContext& context, bool bKeepState) const;

    /// Only while nobody else holds the list: it takes those calls, and gives back its own, ended,
    /// with their memory.
    void Refill(CCommandArena& commands);

private:
    CCommandArena m_commands;
};

/// Records calls in order to make them again on another context. A draw keeps the whole bound
/// state, and an update keeps its bytes.
class CDeferredContext final : public CBindingContext {
public:
    explicit CDeferredContext(IDevice& device) : CBindingContext(device) {}

    void AddRef() override;
    void Release() override;

    void Draw(uint32_t unVertexCount, uint32_t unFirstVertex) override;
    void DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex, int32_t nBaseVertex) override;
    void Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) override;
    void ClearRenderTarget(IRenderTargetView& view, const Color_t& color) override {
        // The CRef holds the view until the recorded call is destroyed, so the caller may let go
        // of it right after this.
        Record(&IContext::ClearRenderTarget, CRef(&view), color);
    }
    void KeepRenderTarget(IRenderTargetView& view) override {
        Record(&IContext::KeepRenderTarget, CRef(&view));
    }
    void ClearDepthStencil(IDepthStencilView& view, float flDepth, uint8_t unStencil) override {
        Record(&IContext::ClearDepthStencil, CRef(&view), flDepth, unStencil);
    }
    void UpdateBuffer(IBuffer& buffer, uint32_t unOffset,
                      std::span<const std::byte> data) override {
        // Keep copies the bytes into the same arena as the call. Both last until that arena is
        // reset or cleared, so the stored span stays valid at every replay.
        Record(&IContext::UpdateBuffer, CRef(&buffer), unOffset, m_commands.Keep(data));
    }
    void UpdateTexture(ITexture& texture, uint32_t unSubresource, const Box_t* pBox,
                       const void* pData, uint32_t unRowPitch) override;
    void CopyBufferRegion(IBuffer& destination, uint32_t unDestinationOffset, IBuffer& source,
                          uint32_t unSourceOffset, uint32_t unSize) override {
        Record(&IContext::CopyBufferRegion, CRef(&destination), unDestinationOffset, CRef(&source),
               unSourceOffset, unSize);
    }
    void CopyTextureRegion(ITexture& destination, uint32_t unDestinationSubresource, uint32_t unX,
                           uint32_t unY, ITexture& source, uint32_t unSourceSubresource,
                           const Box_t* pSourceBox) override {
        // The box may be on the caller's stack, so it is copied. An absent box is stored as
        // nullopt, which Pass turns back into a null pointer.
        Record(&IContext::CopyTextureRegion, CRef(&destination), unDestinationSubresource, unX, unY,
               CRef(&source), unSourceSubresource,
               pSourceBox ? std::optional(*pSourceBox) : std::nullopt);
    }
    void CopyResource(IResource& destination, IResource& source) override {
        Record(&IContext::CopyResource, CRef(&destination), CRef(&source));
    }
    void ResolveSubresource(ITexture& destination, uint32_t unDestinationSubresource,
                            ITexture& source, uint32_t unSourceSubresource,
                            EFormat eFormat) override {
        Record(&IContext::ResolveSubresource, CRef(&destination), unDestinationSubresource,
               CRef(&source), unSourceSubresource, eFormat);
    }
    void GenerateMips(IShaderResourceView& view) override {
        Record(&IContext::GenerateMips, CRef(&view));
    }
    void IssueQuery(IQuery& query) override { Record(&IContext::IssueQuery, CRef(&query)); }
    void BeginEvent(std::string_view sName) override {
        // A string_view does not own its text, so a std::string is stored; it converts back to a
        // view when the call is made.
        Record(&IContext::BeginEvent, std::string(sName));
    }
    void EndEvent() override { Record(&IContext::EndEvent); }
    CRef<ICommandList> FinishCommandList(bool bKeepState) override;
    void ExecuteCommandList(ICommandList& list, bool bKeepState) override;

    EResult Map(IResource&, uint32_t, EMapType, Mapped_t& mapped) override {
        // Emptied so that a caller who ignores the result finds no stale pointer.
        mapped = {};
        return Refuse("Map");
    }
    void Unmap(IResource&, uint32_t) override { Refuse("Unmap"); }
    EResult GetQueryData(IQuery&, QueryData_t*, Timeout_t) override {
        return Refuse("GetQueryData");
    }
    EResult Signal(IFence&, uint64_t) override { return Refuse("Signal"); }
    EResult Wait(IFence&, uint64_t) override { return Refuse("Wait"); }
    EResult WaitForExternal(std::function<bool(Timeout_t)>) override { return Refuse("Wait"); }
    EResult WaitForIdle(Timeout_t) override { return Refuse("WaitForIdle"); }
    void ReleaseUploadMemory() override { Refuse("ReleaseUploadMemory"); }
    // Unlike the waits above, a flush returns nothing to the caller, so it can be put off until
    // replay.
    void Flush() override { Record(&IContext::Flush); }

private:
    // What a kept argument is passed as.
    template <typename T>
    static const T& Pass(const T& value) {
        // Numbers, colors, spans and whole states go through as they are.
        return value;
    }
    template <typename T>
    static T& Pass(const CRef<T>& pObject) {
        // Overload resolution prefers this template for a CRef, as the more specialized one. The
        // closure's copy is const, but the object it leads to is not.
        return *pObject;
    }
    // The pointer leads into the stored closure, so it is good for the length of the call.
    static const Box_t* Pass(const std::optional<Box_t>& box) { return box ? &*box : nullptr; }

    // Arguments are taken by value, so that the closure never stores a reference to a caller's
    // variable. Each must be of a type that Pass can turn into the matching parameter of pfnCall.
    template <typename Function, typename... Arguments>
    void Record(Function pfnCall, Arguments... arguments) {
        // Draw(3, 0), for example, stores the member pointer, 3 and 0, and each Run calls
        // context.Draw(3, 0). The lambda is not mutable, so a run leaves the arguments unchanged
        // for the next one.
        m_commands.Add([pfnCall, ... arguments = std::move(arguments)](IContext& context) {
            (context.*pfnCall)(Pass(arguments)...);
        });
    }

    static EResult Refuse(const char* pchCommand);

    // Zero until the first AddRef; the Release that brings it back to zero deletes the context.
    std::atomic<uint32_t> m_unReferences = 0;
    CCommandArena m_commands;
    /// The last list made, which is made again once its callers have let it go, so that a frame's
    /// list costs no allocation.
    CHold<CCommandList> m_pLastList;
};

} // namespace gpu
