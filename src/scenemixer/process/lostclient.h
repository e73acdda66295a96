#pragma once

#include "scenemixer/process/clientcontext.h"
#include "scenemixer/process/mixerparts.h"
#include "vrcommon/sharedstate/compositorstate.h"

/// The scene as it stood when a client left.
struct SceneBeforeLoss_t {
    uint32_t unFocus;
    vr::CumulativeStats_t stats;
};

/// Takes a leaving process's overrides out of the locked block, and its scene focus, which passes
/// to unFallbackFocus (0 for nobody). In one go, so that a process that captures the focus
/// meanwhile keeps it.
SceneBeforeLoss_t LeaveSharedState(CompositorSharedState_t& state, uint32_t unProcessId,
                                   uint32_t unFallbackFocus);

/// Takes back what else a client held, screenshot hooks and GPU objects, and tells of its going.
/// Follows LeaveSharedState, whose answer and fallback it gets.
void ClearUpAfterClient(const MixerParts_t& parts, const CSceneMixerClientContext& client,
                        const SceneBeforeLoss_t& before, uint32_t unFallbackFocus);
