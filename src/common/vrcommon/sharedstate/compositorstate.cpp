/*
 * Fills the compositor's shared block with its defaults and passes submitted frames through its
 * two slots: BeginSubmission hands the client a cleared slot, and TakeSubmission gives the
 * compositor a copy of it. Neither takes the block's lock, so the caller must hold it.
 */
#include "vrcommon/sharedstate/compositorstate.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"

#include <utility>

void EyeSubmissions_t::Reset() {
    *this = {};
    bounds.fill(vr::k_fullTextureBounds);
    projections.fill(k_identityMatrix44);
}

SubmissionSlot_t& CompositorSharedState_t::BeginSubmission() {
    unSubmitSlotIndex = (unSubmitSlotIndex + 1) % submitSlots.size();
    unStateFlags |= CompositorState_NewFrame;
    // Clearing the slot also clears bConsumed, which offers it to TakeSubmission; a frame still
    // untaken there is lost.
    return submitSlots[unSubmitSlotIndex] = {};
}

SubmissionSlot_t ReadShared(const SubmissionSlot_t& slot) {
    SubmissionSlot_t copy = slot;
    for (size_t unEye = 0; unEye < copy.renderPoses.size(); ++unEye)
        copy.renderPoses[unEye] = ReadShared(slot.renderPoses[unEye]);
    return copy;
}

std::optional<SubmissionSlot_t> CompositorSharedState_t::TakeSubmission() {
    const uint32_t unNewest = unSubmitSlotIndex;
    // With index 1 this tries slot 2 % 2 = 0, the older one, then slot 1.
    for (const uint32_t unIndex : {unNewest + 1, unNewest}) {
        SubmissionSlot_t& slot = submitSlots[unIndex % submitSlots.size()];
        if (!std::exchange(slot.bConsumed, true))
            return ReadShared(slot);
    }
    return std::nullopt;
}

void CompositorSharedState_t::ResetSceneStatistics() {
    // Takes the id from the block, so the new focus must be written first.
    stats = {.unPid = unSceneFocusProcessId};
    focusTimingHistory = {};
    unFocusTimingHistoryCounter = 0;
}

void InitCompositorSharedState(CompositorSharedState_t& state) {
    state = {};
    state.eyeSubmit.Reset();
    state.nPoseWaitTimeoutMs = CompositorSharedState_t::k_nDefaultPoseWaitTimeoutMs;
    state.systemHeadsetView = {.unWidth = 100, .unHeight = 100, .flBlendEnd = 0.1f};
    state.eTrackingSpace = vr::TrackingUniverseStanding;
    state.eyeToHeadTransforms.fill(k_identityMatrix34);
    state.eDisplayLockMode = EDisplayLockMode::TrackingLost;
}
