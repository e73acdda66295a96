/*
 * Tracks whether audio arrives and how fast. AddSamples counts frames, keeps the start of the
 * newest block and notes the time; Update, called from another thread, turns the count into a rate
 * and judges from that time whether sound still flows. One mutex guards all the state they share.
 */
#include "tethra/driver_tethra/session/trlsoundmonitor.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include <algorithm>

void TRLSoundMonitor::AddSamples(std::span<const int16_t> samples, size_t unCount,
                                 uint32_t unChannels) {
    if (unChannels == 0)
        return;
    const std::scoped_lock lock(m_mutex);
    m_ulTotal += unCount;
    // Keeps the first frames of the block, limited by what the span really holds: 480 stereo
    // frames in 960 samples keep 128. Mono samples are doubled into both halves of a pair.
    const size_t unKept =
        std::min({unCount, k_unKeptFrames, samples.size() / std::min<uint32_t>(unChannels, 2)});
    for (size_t unFrame = 0; unFrame < unKept; ++unFrame) {
        m_frames[unFrame] = unChannels == 1
                                ? std::pair{samples[unFrame], samples[unFrame]}
                                : std::pair{samples[2 * unFrame], samples[2 * unFrame + 1]};
    }
    m_unKept = unKept;
    m_unLastSamples = TRLGetMicroseconds32();
    m_bSoundPresent = true;
}

bool TRLSoundMonitor::Update() {
    const uint32_t unNow = TRLGetMicroseconds32();
    std::unique_lock lock(m_mutex);
    if (m_bSoundPresent && TRLMicrosecondsBetween(m_unLastSamples, unNow) > 100000)
        m_bSoundPresent = false;
    const bool bPresent = m_bSoundPresent;
    const int32_t nElapsed = TRLMicrosecondsBetween(m_unLastRateReport, unNow);
    if (nElapsed < 1000001)
        return bPresent;
    // The rate uses the true elapsed time: 48480 frames in 1010000 microseconds give 48000. An
    // interval without samples publishes 0.
    m_flRate = static_cast<double>(m_ulTotal - m_ulTotalAtReport) * 1000000.0 / nElapsed;
    m_ulTotalAtReport = m_ulTotal;
    m_unLastRateReport = unNow;
    const double flRate = m_flRate;
    // Released before the table takes its own mutex, so the two locks are never held together
    // here.
    lock.unlock();
    m_stats.SetValue("sSoundSPS", flRate);
    return bPresent;
}
