#pragma once

#include <cstdint>

/// What the headset device asks of its video encoder.
class ITRLHeadsetEncoder {
public:
    enum EVendor : int { Vendor_Other = 0, Vendor_FirstMaker = 1, Vendor_SecondMaker = 2 };

    virtual bool Supports10Bit() = 0;
    virtual EVendor GetVendor() = 0;
    /// 0 when the encoder sets no limit.
    virtual uint32_t MaxEncodeWidth() = 0;
    /// Level 1 asks for a new key frame.
    virtual void ResetVideoStream(int nLevel) = 0;
    /// Megabits per second, as the headset's network test selected it times 0.001.
    virtual void SetTestedBandwidth(float flBandwidth) = 0;
    /// How fast the presentation throttle climbs back once the encoder's queue drains.
    virtual void SetThrottleRecoveryRate(float flRate) = 0;

protected:
    ~ITRLHeadsetEncoder() = default;
};
