#pragma once

#include <array>
#include <cstdint>
#include <string>

/// A record of how the streaming link's bandwidth behaved: a histogram of the measured bandwidth
/// over each 30-second period, reported to the driver log and as a row of the usage statistics,
/// and each bad-link episode, logged when it ends. Fed by the encoder's bandwidth update, on the
/// thread that runs it; it has no lock.
class TRLLinkBandwidthMonitor {
public:
    static constexpr int64_t k_nReportIntervalUs = 30000000;
    static constexpr size_t k_unBins = 71;
    static constexpr float k_flBinWidthMbit = 5;
    static constexpr int32_t k_nRowVersion = 2;

    /// Microseconds, 32-bit; the driver's clock unless a test gives its own.
    using Clock_t = uint32_t (*)();

    explicit TRLLinkBandwidthMonitor(Clock_t now = nullptr);

    void Reset();
    /// The estimate and the measured bandwidth in Mbit/s.
    void AddSample(float flEstimate, float flMeasured, bool bAutomatic);
    void BeginBadLink(float flEstimate, bool bAutomatic);
    /// Ping in milliseconds.
    void UpdateBadLink(double flPing, bool bThrottled);
    void EndBadLink(float flEstimate);

    /// The statistics row of the current period, as it is sent.
    std::string BuildRow() const;
    const std::array<uint32_t, k_unBins>& Histogram() const { return m_histogram; }

    static size_t BinOf(float flMeasured);

private:
    int32_t Now() const;
    void SendRow();
    void LogSummary() const;

    Clock_t m_now;

    std::array<uint32_t, k_unBins> m_histogram{};
    int32_t m_nLastReportTime = 0;
    float m_flEstimate = 0;
    bool m_bAutomatic = false;
    int32_t m_nEpisodeStart = 0;
    int32_t m_nEpisodeEnd = 0;
    float m_flStartEstimate = 0;
    float m_flEndEstimate = 0;
    bool m_bEpisodeAutomatic = false;
    double m_flPeakPing = 0;
    int32_t m_nHoldOffCount = 0;
    int32_t m_nSequence = 0;
};
