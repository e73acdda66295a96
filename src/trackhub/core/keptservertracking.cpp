#include "trackhub/core/keptservertracking.h"

#include "vrcore/timer.h"

bool KeptServerTrackingFields_t::IsWhole(const TrackingState_t& state) {
    return state.nTimerStartTicks == GetTimerStartTicks();
}

void KeptServerTrackingFields_t::Copy(TrackingState_t& to, const TrackingState_t& from) {
    to.nTimerStartTicks = from.nTimerStartTicks;
    to.eHmdError = from.eHmdError;
    to.bCapabilitiesExchanged = from.bCapabilitiesExchanged;
    to.storeCapabilities = from.storeCapabilities;
    to.mutualCapabilities = from.mutualCapabilities;
    to.bDisplayDebug = from.bDisplayDebug;
    to.nDisplayDebugX = from.nDisplayDebugX;
    to.nDisplayDebugY = from.nDisplayDebugY;
    to.windowBounds = from.windowBounds;
    to.unRecommendedWidth = from.unRecommendedWidth;
    to.unRecommendedHeight = from.unRecommendedHeight;
    to.eyes = from.eyes;
    to.display = from.display;
    to.SetSystemBehaviorFlags(from.SystemBehaviorFlags());
    to.ulServerStatus = from.ulServerStatus;
    to.unLeftHandDevice = from.unLeftHandDevice;
    to.unRightHandDevice = from.unRightHandDevice;
    to.bHoldSamples = from.bHoldSamples;
    to.bRecording = from.bRecording;
    to.recordingPath = from.recordingPath;
}
