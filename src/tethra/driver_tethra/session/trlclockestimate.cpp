/*
 * Follows the offset between the headset's clock and the PC's, one tracking record at a time, and
 * converts headset times with it. Sample pulls the estimate c down faster than up, because delay
 * can only make a sample larger, and then derives the latency figures from it. SetPeerValue
 * supplies m, the other half of the round trip. One mutex guards c and m, so a conversion uses a
 * pair that no other thread changes midway.
 */
#include "tethra/driver_tethra/session/trlclockestimate.h"

#include "tethra/driver_tethra/link/trlclock.h"

#include <algorithm>

namespace {

/// a + b - c on the 32-bit microsecond clock, which wraps.
int32_t WrappingSum(int32_t a, int32_t b, int32_t c) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) -
                                static_cast<uint32_t>(c));
}

} // namespace

void TRLClockEstimate::Sample(uint32_t unRemoteSend, uint32_t unLocalReceive) {
    const std::scoped_lock lock(m_mutex);
    const int32_t nSample = static_cast<int32_t>(unLocalReceive - unRemoteSend);
    if (m_unConfidence == 0) {
        m_unConfidence = 1;
        m_nEstimate = nSample;
    } else {
        // The estimate may lie near either end of the 32-bit range: the distance wraps too.
        const int64_t nError = TRLMicrosecondsBetween(static_cast<uint32_t>(m_nEstimate),
                                                      static_cast<uint32_t>(nSample));
        // The gain bounds the accepted error in microseconds and shrinks as confidence grows:
        // 166666 at confidence 1, 2469 at 400.
        const int64_t nGain = 1000000 / (static_cast<int64_t>(m_unConfidence) + 5);
        const auto grow = [&] { m_unConfidence = std::min(m_unConfidence + 1, k_unMaxConfidence); };
        if (nError > 0) {
            if (nGain >= nError) {
                // A step up is at most 5: at confidence 400 an error of 1000 adds 2469 * 1000 /
                // 2000000 = 1.
                m_nEstimate = WrappingSum(
                    m_nEstimate,
                    static_cast<int32_t>(std::min<int64_t>(nGain * nError / 2000000, 5)), 0);
                grow();
            } else if (m_unConfidence > 0) {
                // Far above the estimate: a late sample, not a clock change.
                --m_unConfidence;
            }
        } else if (nError < -(nGain / 2)) {
            // The estimate stays for this sample; once confidence reaches 0, the next sample
            // replaces it outright.
            m_unConfidence = m_unConfidence < 20 ? 0 : m_unConfidence - 4;
        } else {
            // A step down weighs ten times more, up to 100: at confidence 400 an error of -1000
            // subtracts 12.
            m_nEstimate =
                WrappingSum(m_nEstimate, 0,
                            static_cast<int32_t>(std::min<int64_t>(nGain * -nError / 200000, 100)));
            grow();
        }
    }
    // With c = 5000 and m = -3000, a sample of 5300 gives 5300 + 1000 - 5000 = 1300.
    m_nOneWayLatency =
        WrappingSum(nSample, TRLRoundTrip(m_nEstimate, m_nPeerValue) / 2, m_nEstimate);
    // The peak rises at once but falls by the decay, never below the current latency: from 3000
    // with decay 500, a latency of 2800 gives 2800 and 1000 gives 2500.
    if (m_nLatencyPeak < m_nOneWayLatency || m_nLatencyPeak - m_nLatencyDecay < m_nOneWayLatency)
        m_nLatencyPeak = m_nOneWayLatency;
    else
        m_nLatencyPeak -= m_nLatencyDecay;
    m_nLatencyPeak = std::min(m_nLatencyPeak, k_nMaxLatencyPeak);
}

void TRLClockEstimate::SetPeerValue(int32_t nPeerValue) {
    const std::scoped_lock lock(m_mutex);
    m_nPeerValue = nPeerValue;
}

void TRLClockEstimate::SetLatencyDecay(int32_t nDecay) {
    const std::scoped_lock lock(m_mutex);
    m_nLatencyDecay = nDecay;
}

uint32_t TRLClockEstimate::RemoteToLocal(uint32_t unRemoteTime) const {
    const std::scoped_lock lock(m_mutex);
    return TRLHeadsetToPcTime(unRemoteTime, m_nEstimate, m_nPeerValue);
}

int32_t TRLClockEstimate::GetRoundTrip() const {
    const std::scoped_lock lock(m_mutex);
    return TRLRoundTrip(m_nEstimate, m_nPeerValue);
}

int32_t TRLClockEstimate::GetEstimate() const {
    const std::scoped_lock lock(m_mutex);
    return m_nEstimate;
}

int32_t TRLClockEstimate::GetPeerValue() const {
    const std::scoped_lock lock(m_mutex);
    return m_nPeerValue;
}

uint32_t TRLClockEstimate::GetConfidence() const {
    const std::scoped_lock lock(m_mutex);
    return m_unConfidence;
}

int32_t TRLClockEstimate::GetOneWayLatency() const {
    const std::scoped_lock lock(m_mutex);
    return m_nOneWayLatency;
}

int32_t TRLClockEstimate::GetLatencyPeak() const {
    const std::scoped_lock lock(m_mutex);
    return m_nLatencyPeak;
}
