#include "scenemixer/frameloop/keptcompositorstate.h"

#include "scenemixer/frameloop/frameloop.h"
#include "vrcore/process.h"

#include <algorithm>

bool KeptCompositorFields_t::IsWhole(const CompositorSharedState_t& state) {
    return state.unCompositorProcessId == ProcessGetCurrentId();
}

void KeptCompositorFields_t::Restored(CompositorSharedState_t& state) {
    // The fence may have passed the kept target since, and a fence's values only rise: the next
    // target lies beyond both, which releases whoever waits for either.
    state.ulPresentFenceTarget =
        std::max(state.ulPresentFenceTarget, state.ulPresentFenceSignalled) + 1;
    state.ulPresentFenceSignalled = state.ulPresentFenceTarget;
    state.ulSyncTexture = 0;
    state.queryHandles = {};
    for (SubmissionSlot_t& slot : state.submitSlots)
        slot.bConsumed = true;
    SetFlags(state.unStateFlags, CompositorState_NewFrame, false);
}
