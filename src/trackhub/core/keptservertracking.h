#pragma once

#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/ipc/keptblock.h"

/// What the server publishes once, or only when it changes, in the tracking block: the timer's
/// start, the headset's display and its geometry, the hands' devices and the system's flags. The
/// devices' records the device table writes again itself; samples come again with the next.
struct KeptServerTrackingFields_t {
    /// Its mark is the server's timer start, which a block made anew lacks.
    static bool IsWhole(const TrackingState_t& state);
    static bool IsZero(const TrackingState_t& state) { return state.nTimerStartTicks == 0; }
    static void Copy(TrackingState_t& to, const TrackingState_t& from);
    static void Restored(TrackingState_t&) {}
};

using CKeptServerTracking = CKeptBlock<TrackingState_t, KeptServerTrackingFields_t>;
