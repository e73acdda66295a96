/*
 * Records calls in an arena, hands them out as a command list and replays them on a context. Each
 * draw or dispatch is preceded by its whole state, so replay does not depend on what the target
 * context had bound. FinishCommandList gives the arena to a new list, or swaps it with the last
 * list's arena when that list is free.
 */
#include "gpu/vulkan/deferredcontext.h"

#include "gpu/vulkan/transferrecorder.h"

namespace gpu {

void CCommandList::Replay(IContext& context, bool bKeepState) const {
    // Copied before the run, because the replayed calls overwrite the context's state.
    const PipelineState_t after = bKeepState ? context.GetState() : PipelineState_t{};
    m_commands.Run(context);
    context.SetState(after);
}

void CCommandList::Refill(CCommandArena& commands) {
    // After the swap, the parameter holds the list's old calls, and Reset ends those, not the new
    // ones.
    std::swap(m_commands, commands);
    commands.Reset();
}

void CDeferredContext::AddRef() {
    // Every reference to the context also holds one to the device, so the device outlives the
    // context.
    m_device.AddRef();
    ++m_unReferences;
}

void CDeferredContext::Release() {
    // Fetched before the delete, after which m_device can no longer be read.
    IDevice& device = m_device;
    if (--m_unReferences == 0)
        delete this;
    device.Release();
}

void CDeferredContext::Draw(uint32_t unVertexCount, uint32_t unFirstVertex) {
    Record(&IContext::SetState, GetState());
    Record(&IContext::Draw, unVertexCount, unFirstVertex);
}

void CDeferredContext::DrawIndexed(uint32_t unIndexCount, uint32_t unFirstIndex,
                                   int32_t nBaseVertex) {
    Record(&IContext::SetState, GetState());
    Record(&IContext::DrawIndexed, unIndexCount, unFirstIndex, nBaseVertex);
}

void CDeferredContext::Dispatch(uint32_t unGroupsX, uint32_t unGroupsY, uint32_t unGroupsZ) {
    Record(&IContext::SetState, GetState());
    Record(&IContext::Dispatch, unGroupsX, unGroupsY, unGroupsZ);
}

void CDeferredContext::UpdateTexture(ITexture& texture, uint32_t unSubresource, const Box_t* pBox,
                                     const void* pData, uint32_t unRowPitch) {
    const auto& own = static_cast<const CTexture&>(texture);
    const auto box = GetUpdateBox(own, unSubresource, pBox);
    if (!box || !pData)
        return LogDropped("UpdateTexture", "the texture cannot take that rectangle");
    const Pitch_t packed = GetBoxPitch(own, *box);
    // The caller's memory need not last until replay, so the call owns a packed copy of the rows.
    std::vector<std::byte> rows(packed.ulSlice);
    PackRows(rows.data(), packed, pData, unRowPitch);
    m_commands.Add(
        [pTexture = CRef(&texture), unSubresource, box, rows = std::move(rows)](IContext& context) {
            context.UpdateTexture(*pTexture, unSubresource, &*box, rows.data(), 0);
        });
}

CRef<ICommandList> CDeferredContext::FinishCommandList(bool bKeepState) {
    if (!bKeepState)
        ClearState();
    // The one holder is m_pLastList itself. A list that a caller still holds must keep its calls,
    // so a new one is made instead.
    if (m_pLastList && m_pLastList->HasOneHolder()) {
        m_pLastList->Refill(m_commands);
        return m_pLastList.Get();
    }
    // A frame's list is about as long as the last one's: room for all of it in one chunk.
    const size_t unBytes = m_commands.GetUsedBytes();
    m_pLastList = new CCommandList(m_device, std::exchange(m_commands, CCommandArena(unBytes)));
    return m_pLastList.Get();
}

void CDeferredContext::ExecuteCommandList(ICommandList& list, bool bKeepState) {
    // Replaying into this context records the calls anew, with fresh copies of their bytes, so the
    // result does not depend on the old list.
    if (const auto* pList = AsOwn<CCommandList>(m_device, &list, "ExecuteCommandList"))
        pList->Replay(*this, bKeepState);
}

EResult CDeferredContext::Refuse(const char* pchCommand) {
    LogDropped(pchCommand, "it needs the immediate context");
    return EResult::InvalidCall;
}

} // namespace gpu
