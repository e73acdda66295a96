#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>

class TRLStatsTable;

/// Whether sound flows, and at what rate, for one direction of the session's audio. The audio
/// thread adds samples while the session's work thread and the debug window read them.
class TRLSoundMonitor {
public:
    static constexpr size_t k_unKeptFrames = 128;

    explicit TRLSoundMonitor(TRLStatsTable& stats) : m_stats(stats) {}

    /// Interleaved 16-bit samples, unCount frames of unChannels (1 or 2; 0 does nothing).
    void AddSamples(std::span<const int16_t> samples, size_t unCount, uint32_t unChannels);
    /// Publishes the rate ("sSoundSPS") once a second; false once samples are 100 ms old.
    bool Update();

    uint64_t GetTotalSamples() const {
        const std::scoped_lock lock(m_mutex);
        return m_ulTotal;
    }
    /// Frames per second as last published; 0 until a second has passed.
    double GetRate() const {
        const std::scoped_lock lock(m_mutex);
        return m_flRate;
    }
    size_t GetKeptFrameCount() const {
        const std::scoped_lock lock(m_mutex);
        return m_unKept;
    }
    std::pair<int16_t, int16_t> GetKeptFrame(size_t unFrame) const {
        const std::scoped_lock lock(m_mutex);
        return m_frames[unFrame];
    }

private:
    TRLStatsTable& m_stats;
    mutable std::mutex m_mutex;
    bool m_bSoundPresent = false;
    uint32_t m_unLastRateReport = 0;
    uint64_t m_ulTotalAtReport = 0;
    double m_flRate = 0;
    uint32_t m_unLastSamples = 0;
    size_t m_unKept = 0;
    std::array<std::pair<int16_t, int16_t>, k_unKeptFrames> m_frames{};
    uint64_t m_ulTotal = 0;
};
