#pragma once

#include <cstdint>

/// What the frame statistics need of the session that owns them. Times are 32-bit microseconds
/// of the PC's clock.
class ITRLFrameStatsHost {
public:
    /// A headset time on the PC's clock: t + c - (c + m) / 2 of the clock estimate.
    virtual uint32_t HeadsetToPcTime(uint32_t unHeadsetTime) const = 0;
    /// c + m of the clock estimate.
    virtual int32_t GetRoundTrip() const = 0;
    /// The link's latency peak, microseconds.
    virtual int32_t GetLatencyPeak() const = 0;
    /// The headset's frame period, microseconds; 0 while unknown.
    virtual int32_t GetFramePeriod() const = 0;
    /// The time that frame phases are measured from.
    virtual uint32_t GetPhaseReference() const = 0;
    /// Writes one float path value ("/transferlatencyms") on the headset's container.
    virtual void WriteHeadsetPath(const char* pchPath, float flValue) = 0;
    /// The headset has shown the frame that the compositor handed over at unSubmitTime (PC
    /// microseconds). On the link's receive thread, as each acknowledgement comes: one that came
    /// late names a frame older than one shown before it.
    virtual void OnFrameShown(uint32_t unSubmitTime) = 0;

protected:
    ~ITRLFrameStatsHost() = default;
};
