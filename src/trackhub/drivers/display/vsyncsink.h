#pragma once

#include <cstdint>

/// Where the headset's vertical blanks are reported, from any thread.
class IVsyncSink {
public:
    /// Counts one more, which is that many seconds from now.
    virtual void SendVsyncEvent(double flTimeOffset) = 0;
    /// Takes over a display's own count. Does nothing when that is the count already.
    virtual void UpdateVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) = 0;

protected:
    ~IVsyncSink() = default;
};
