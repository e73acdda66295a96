#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TRLStatsTable;

/// Traffic classes of the frame log's byte counters.
enum ETRLTrafficClass : uint32_t {
    TRLTraffic_Wire = 0,
    TRLTraffic_Encode = 1,
    TRLTraffic_FEC = 2,
    TRLTraffic_XPort = 3,
    TRLTraffic_Sound = 4,
    TRLTraffic_Retry = 5,
    TRLTraffic_Logic = 6,
    TRLTraffic_Note = 7,
    TRLTraffic_Exceptions = 8, ///< A bit set of the frame's events, not bytes.
    TRLTraffic_Count = 9,
};

/// One frame of the traffic log.
struct TRLFrameLogRecord_t {
    std::array<uint32_t, TRLTraffic_Count> counters;
    uint32_t unMCS;
    double flDbgWait;
    double flQThrottle;
    uint64_t ulFrameTimeAbsolute; ///< Microseconds; 0 while the record is not closed.
    uint32_t unTimeSinceLastWGP;  ///< Microseconds.
    uint32_t unEstimatedPing;     ///< Microseconds.
    double flExpectedPing;
    double flEncodeTime;
    uint32_t unFramesToThrottle;
    double flEstLinkBW;
    double flProblemBW;
    std::array<float, 7> headPose; ///< Orientation x, y, z, w, then position x, y, z.
    double flRemapTime;
    double flStartEnc;
};
static_assert(sizeof(TRLFrameLogRecord_t) == 160);
static_assert(offsetof(TRLFrameLogRecord_t, ulFrameTimeAbsolute) == 56);
static_assert(offsetof(TRLFrameLogRecord_t, headPose) == 112);

/// What the session adds to a record when it closes.
struct TRLFrameLogFacts_t {
    uint32_t unEstimatedPing = 0;
    uint32_t unFramesToThrottle = 0;
    std::array<float, 7> headPose{};
};

/// The bytes of the last 8192 frames by traffic class. The links count without a lock (the
/// columns are counters); the frame owner closes records.
class TRLFrameLog {
public:
    static constexpr int32_t k_nCapacity = 8192;

    explicit TRLFrameLog(const TRLStatsTable& stats);

    void AddBytes(ETRLTrafficClass eClass, uint32_t unBytes);
    void SetFlag(uint32_t unBit);
    /// Closes the current record and starts the next.
    void Advance(const TRLFrameLogFacts_t& facts);
    /// Wire bytes of the newest records within that many seconds of the newest one.
    uint64_t BytesInWindow(double flSeconds) const;
    /// Writes "recentlog_<time>.txt" into the folder; false with "Could not log to disk." when
    /// it cannot be made.
    bool Dump(const std::string& sFolder) const;

    const TRLFrameLogRecord_t& Record(int32_t nIndex) const { return m_pRecords[nIndex]; }
    int32_t GetCurrentIndex() const { return m_nCurrent; }

private:
    const TRLStatsTable& m_stats;
    /// Other threads count into the record it names while the frame owner advances it.
    std::atomic<int32_t> m_nCurrent = 0;
    std::unique_ptr<TRLFrameLogRecord_t[]> m_pRecords;
};
