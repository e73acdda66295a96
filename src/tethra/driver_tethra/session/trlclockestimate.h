#pragma once

#include <cstdint>
#include <mutex>

/// c + m, the round trip, from the PC's estimate c and the headset's m. Each holds the clocks'
/// offset, which may be anything, forwards or back, as the 32-bit clocks wrap; their sum taken
/// modulo 2^32 is small.
constexpr int32_t TRLRoundTrip(int32_t nEstimate, int32_t nPeerValue) {
    return static_cast<int32_t>(static_cast<uint32_t>(nEstimate) +
                                static_cast<uint32_t>(nPeerValue));
}

/// A headset time in PC time: t + c - (c + m) / 2, the halving truncating toward zero.
constexpr uint32_t TRLHeadsetToPcTime(uint32_t unHeadsetTime, int32_t nEstimate,
                                      int32_t nPeerValue) {
    return unHeadsetTime + static_cast<uint32_t>(nEstimate) -
           static_cast<uint32_t>(TRLRoundTrip(nEstimate, nPeerValue) / 2);
}

/// The PC's estimate of the headset's clock, from the send times of its tracking records.
/// c is the PC-minus-headset clock difference plus the one-way delay that the PC sees, m the same
/// as the headset sees it (it reports m in its tracking records); c + m is the round trip.
/// A headset time t is PC time t + c - (c + m) / 2. All times are 32-bit microseconds.
class TRLClockEstimate {
public:
    static constexpr uint32_t k_unMaxConfidence = 400;
    static constexpr int32_t k_nMaxLatencyPeak = 100000;

    /// One sample: the headset sent at unRemoteSend, the PC received at unLocalReceive.
    void Sample(uint32_t unRemoteSend, uint32_t unLocalReceive);
    void SetPeerValue(int32_t nPeerValue);
    /// Microseconds per sample by which the latency peak falls back.
    void SetLatencyDecay(int32_t nDecay);

    /// A headset time in PC time.
    uint32_t RemoteToLocal(uint32_t unRemoteTime) const;

    int32_t GetEstimate() const;
    int32_t GetPeerValue() const;
    /// c + m.
    int32_t GetRoundTrip() const;
    uint32_t GetConfidence() const;
    int32_t GetOneWayLatency() const;
    int32_t GetLatencyPeak() const;

private:
    mutable std::mutex m_mutex;
    int32_t m_nEstimate = 0;
    uint32_t m_unConfidence = 0;
    int32_t m_nPeerValue = 0;
    int32_t m_nOneWayLatency = 0;
    int32_t m_nLatencyDecay = 500;
    int32_t m_nLatencyPeak = 0;
};
