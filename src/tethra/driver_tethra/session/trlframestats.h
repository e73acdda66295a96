#pragma once

#include "tethra/driver_tethra/session/itrlframestatshost.h"
#include "tethra/driver_tethra/session/trlslidingwindow.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TRLStatsTable;

/// One frame on its way from the PC's present to the headset's display.
struct TRLFrameRecord_t {
    static constexpr uint16_t k_usNotSent = 0xffff;

    uint32_t unFrameId;
    uint32_t unStartTime;
    uint32_t unSubmitTime;
    uint32_t unEncodeStartTime;
    uint32_t unEncodeEndTime;
    uint32_t unSendStartTime;
    uint32_t unSendEndTime;
    uint32_t unAckTime2;
    uint32_t unDisplayTime2;
    uint32_t unDisplayTime1; ///< Set once.
    uint32_t unTargetTime;
    uint32_t unAckTime3; ///< Set once.
    uint32_t unStartValue;
    uint32_t unPingAtSendUs;
    uint32_t unRoundTripAtSend;
    uint32_t unLatencyPeakAtSend;
    uint16_t usSendId;
    uint8_t bFirstAckSeen;
};

/// A count per bin; the row sends some of them as {"version":1,"data":[...]}.
template <size_t N>
struct TRLHistogram_t {
    std::array<std::atomic<uint32_t>, N> bins{};

    void Count(int64_t nBin) {
        if (nBin >= 0 && static_cast<size_t>(nBin) < N)
            bins[static_cast<size_t>(nBin)].fetch_add(1, std::memory_order_relaxed);
    }
    uint32_t operator[](size_t unBin) const { return bins[unBin].load(std::memory_order_relaxed); }
    /// The first unCount bins as the row's histogram text.
    std::string ToText(size_t unCount = N) const;
};

/// Frame times, link latency and their histograms, for the frame pacing, the headset's latency
/// paths and the session row. Each caller writes its own fields: frame start and submit on the
/// present path, encode times on the encoder threads, send times on the send thread,
/// acknowledgements on the receive thread, packet passes on the events thread. The records and
/// what the acknowledgements add up are kept under one lock, and readers are given copies.
class TRLFrameStats {
public:
    static constexpr size_t k_unRingSize = 4096;
    static constexpr size_t k_unOffsetRingSize = 64;
    static constexpr size_t k_unPhaseRingSize = 128;

    TRLFrameStats(ITRLFrameStatsHost& host, const TRLStatsTable& stats)
        : m_host(host), m_stats(stats) {}

    void FrameStart(uint32_t unFrameId, uint32_t unTime, uint32_t unValue);
    void FrameSubmitted(uint32_t unFrameId, uint32_t unSubmitTime, uint32_t unTargetTime);
    void EncodeStart(uint32_t unFrameId, uint32_t unTime);
    void EncodeEnd(uint32_t unFrameId, uint32_t unTime);
    void OnFrameSendStart(uint32_t unFrameId, uint16_t usSendId, uint32_t unTime);
    void OnFrameSendDone(uint32_t unFrameId, uint32_t unTime);
    /// The headset's acknowledgement record as the link carries it: its header's sequence and
    /// extra fields are the first two send ids, its payload the times and two more pairs, each
    /// present when the header's length reaches it. The times are the headset's. The first
    /// pair's frame is the one shown: the host hears of the time it was submitted.
    void OnFrameAck(std::span<const std::byte> record);
    /// Pass percentages of the client and the server.
    void UpdatePacketPass(uint32_t unTime, double flClientPass, double flServerPass);

    /// The record of that frame id, or none when it was overwritten.
    std::optional<TRLFrameRecord_t> FindFrame(uint32_t unFrameId) const;
    /// Up to unCount records, the newest first, for as long as bKeepGoing holds for each.
    std::vector<TRLFrameRecord_t>
    NewestRecords(size_t unCount,
                  const std::function<bool(const TRLFrameRecord_t&)>& bKeepGoing = {}) const;

    /// The mean of the deadline offsets, microseconds; 0 when there are none.
    double GetMeanDeadlineOffset() const;
    size_t GetDeadlineOffsetCount() const;
    /// Of the newest unNewest deadline offsets, how many lie above nBound (early frames) and
    /// how many below -nBound (late ones).
    std::pair<size_t, size_t> CountDeadlineOffsetsBeyond(int32_t nBound, size_t unNewest) const;
    /// Offsets pushed since the start, so that a reader can tell a ring of new ones.
    uint64_t DeadlineOffsetsPushed() const { return m_ulDeadlineOffsetsPushed; }
    float GetLastPhase() const { return m_flPhase; }

    TRLHistogram_t<1000> m_latencyPeakHistogram; ///< cPingHistogramv1
    TRLHistogram_t<1000> m_pingHistogram;        ///< sPingHistogramv1
    TRLHistogram_t<30> m_logLatencyPeakHistogram;
    TRLHistogram_t<30> m_logPingHistogram;
    TRLHistogram_t<200> m_encodeToSendHistogram; ///< encTimeHistogramv1
    TRLHistogram_t<12> m_coarseEncodeToSendHistogram;
    TRLHistogram_t<1000> m_ackLatencyHistogram;        ///< sAllTimePingHistogramSum
    TRLHistogram_t<1000> m_ackLatencyMaximumHistogram; ///< sAllTimePingHistogramSumOS
    TRLHistogram_t<200> m_clientFailHistogram;         ///< cRXFailHistogramv1
    TRLHistogram_t<200> m_serverFailHistogram;         ///< sRXFailHistogramv1

private:
    TRLFrameRecord_t* FindBySendId(uint16_t usSendId);
    TRLFrameRecord_t* FindByFrameId(uint32_t unFrameId);
    void PushDeadlineOffset(int32_t nOffset);
    void PushPhase(float flPhase);

    ITRLFrameStatsHost& m_host;
    const TRLStatsTable& m_stats;

    /// Guards the records and their indexes, the deadline offsets and the phases. Taken for no
    /// call to the host, which may hold its own locks while it calls in.
    mutable std::mutex m_mutex;
    std::array<TRLFrameRecord_t, k_unRingSize> m_records{};
    size_t m_unWriteIndex = 0;
    std::array<uint16_t, k_unRingSize> m_byFrameId{};
    std::array<uint16_t, k_unRingSize> m_bySendId{};

    uint32_t m_unLastPathReset = 0;
    // Send thread.
    int32_t m_nWindowLatencyPeak = 0;
    int32_t m_nWindowPing = 0;
    int32_t m_nLongWindowPing = 0;
    uint32_t m_unWindowStart = 0;
    uint32_t m_unLongWindowStart = 0;
    // Receive thread.
    int32_t m_nSecondMaximum = 0;
    uint32_t m_unSecondStart = 0;
    // Events thread.
    uint32_t m_unLastPassBinning = 0;

    TRLSlidingWindow<int32_t, k_unOffsetRingSize> m_deadlineOffsets;
    std::atomic<uint64_t> m_ulDeadlineOffsetsPushed = 0;
    int64_t m_nOffsetSum = 0;

    std::atomic<float> m_flPhase = 0;
    TRLSlidingWindow<std::pair<float, float>, k_unPhaseRingSize> m_phases;
    double m_flCosSum = 0;
    double m_flSinSum = 0;
};
