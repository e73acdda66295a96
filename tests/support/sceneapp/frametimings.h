#pragma once

// The compositor's frame records as a test reads them from its shared block.

#include "support/waitfor.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/ipc/sharedblock.h"

namespace support {

/// Until the compositor publishes a frame record that the condition holds for.
template <class Condition>
[[nodiscard]] bool WaitForFrameTiming(CReadOnlySharedBlock<CompositorSharedState_t>& state,
                                      Condition condition) {
    return WaitFor([&] {
        const auto pState = state.Lock();
        return condition(pState->frameTimings.local.Read(pState->frameTimings.local.unNewestIndex));
    });
}

} // namespace support
