#pragma once

#include "tethra/driver_tethra/session/itrlstatisticstable.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class TRLRoot;

/// The session's statistics table and traffic log, as the session root keeps them. The frame log
/// is written to the diagnostics folder when the headset asks for it (value 20).
class TRLSessionStatistics final : public ITRLStatisticsTable {
public:
    static constexpr uint32_t k_unDumpFrameLogValue = 20;

    explicit TRLSessionStatistics(TRLRoot& root);

    double GetValue(std::string_view svName, double flDefault) const override;
    void SetValue(std::string_view svName, double flValue) override;
    size_t FillStatistics(std::span<std::byte> records, size_t unCount) override;
    void ReceiveStatistics(std::span<const std::byte> records) override;
    void AddFrameLogBytes(int nClass, uint32_t unBytes) override;
    void AdvanceFrameLog(const TRLFrameLogFacts_t& facts) override { m_frameLog.Advance(facts); }

    TRLStatsTable& Table() { return m_table; }
    TRLFrameLog& FrameLog() { return m_frameLog; }

private:
    TRLRoot& m_root;
    TRLStatsTable m_table;
    TRLFrameLog m_frameLog{m_table};
};
