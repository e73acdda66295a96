#pragma once

#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/ipc/keptblock.h"

/// The compositor holds the frame handoff and everything that its clients find in the block, so
/// it writes the whole block again once another process has made it anew, less the frame that was
/// in hand: that one the compositor may have taken already, and the client submits the next.
struct KeptCompositorFields_t {
    /// Its mark is the compositor's process id, which a block made anew lacks.
    static bool IsWhole(const CompositorSharedState_t& state);
    static bool IsZero(const CompositorSharedState_t& state) {
        return state.unCompositorProcessId == 0;
    }
    static void Copy(CompositorSharedState_t& to, const CompositorSharedState_t& from) {
        to = from;
    }
    static void Restored(CompositorSharedState_t& state);
};

using CKeptCompositorState = CKeptBlock<CompositorSharedState_t, KeptCompositorFields_t>;
