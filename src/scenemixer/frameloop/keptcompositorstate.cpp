/*
 * Recognises the compositor's own shared block by its process id, and strips a restored one of the
 * frame that was in hand.
 */
#include "scenemixer/frameloop/keptcompositorstate.h"

#include "scenemixer/frameloop/frameloop.h"
#include "vrcore/process.h"

bool KeptCompositorFields_t::IsWhole(const CompositorSharedState_t& state) {
    return state.unCompositorProcessId == ProcessGetCurrentId();
}

void KeptCompositorFields_t::Restored(CompositorSharedState_t& state) {
    // CNewFrameHandler takes 0 to mean that there is no texture to pass on.
    state.ulSyncTexture = 0;
    state.queryHandles = {};
    for (SubmissionSlot_t& slot : state.submitSlots)
        slot.bConsumed = true;
    SetFlags(state.unStateFlags, CompositorState_NewFrame, false);
}
