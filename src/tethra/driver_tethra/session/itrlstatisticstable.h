#pragma once

#include "tethra/driver_tethra/session/trlframelog.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/// The session's named statistics, which both ends exchange in 32-bit records, and the per-frame
/// traffic log. Any thread.
class ITRLStatisticsTable {
public:
    static constexpr size_t k_unRecordSize = 32;

    virtual ~ITRLStatisticsTable() = default;

    virtual double GetValue(std::string_view svName, double flDefault) const = 0;
    virtual void SetValue(std::string_view svName, double flValue) = 0;
    /// Up to unCount 32-byte records into the buffer; returns how many were written.
    virtual size_t FillStatistics(std::span<std::byte> records, size_t unCount) = 0;
    /// The peer's records; their times are headset times.
    virtual void ReceiveStatistics(std::span<const std::byte> records) = 0;
    /// Bytes of a traffic class (0 Wire ... 6 Logic, 7 Note) for the current frame.
    virtual void AddFrameLogBytes(int nClass, uint32_t unBytes) = 0;
    /// Closes the current frame's record with what the session adds to it.
    virtual void AdvanceFrameLog(const TRLFrameLogFacts_t& facts) = 0;
};
