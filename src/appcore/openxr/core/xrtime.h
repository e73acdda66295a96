#pragma once

#include "outside/openxr.h"
#include "vrcore/timer.h"

// An XrTime is the system's monotonic clock in nanoseconds. The "seconds since start" of poses
// count from another moment.

inline XrTime GetXrTimeNow() {
    return TicksToNanoseconds(GetTicks());
}

inline double XrTimeToSecondsSinceStart(XrTime nTime) {
    return TicksToSecondsSinceStart(NanosecondsToTicks(nTime));
}

inline XrTime SecondsSinceStartToXrTime(double flSeconds) {
    return TicksToNanoseconds(SecondsToAbsoluteTicks(flSeconds));
}

inline float XrTimeToSecondsFromNow(XrTime nTime) {
    return float(TicksToSeconds(NanosecondsToTicks(nTime - GetXrTimeNow())));
}
