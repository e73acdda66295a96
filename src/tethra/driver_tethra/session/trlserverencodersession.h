/*
 * Gives a video encoder one object for its dealings with a session: sending frames, reading and
 * writing statistics, logging, and dropping frames on request. It owns none of the four objects it
 * is built from and keeps just the throttle state itself, a count of frames still to throttle and
 * an on/off flag, both atomic.
 */
#pragma once

#include "tethra/driver_tethra/session/itrlencodersession.h"

#include <atomic>

class TRLServer;
class TRLStatsTable;
class TRLFrameLog;
class TRLFrameStats;

/// The video encoder's view of a session server: video goes out on the server's first data link;
/// statistics, frame log and frame times are the session's own.
class TRLServerEncoderSession final : public ITRLEncoderSession {
public:
    // The four arguments are kept as references, so they must outlive this session.
    TRLServerEncoderSession(TRLServer& server, TRLStatsTable& table, TRLFrameLog& frameLog,
                            TRLFrameStats& frames)
        : m_server(server), m_table(table), m_frameLog(frameLog), m_frames(frames) {}

    ITRLFrameSender* FrameSender() override;
    bool IsOnDongleSubnet() override;
    double GetStatistic(std::string_view svName, double flDefault) override;
    void SetStatistic(std::string_view svName, double flValue) override;
    std::optional<std::string> PeerText(std::string_view svName) override;
    uint64_t WireBytesInWindow(double flSeconds) override;
    void SetFrameLogFlag(uint32_t unBit) override;
    std::optional<double> MeanEncodeToSendMs(size_t unRecords) override;
    void EncodeStart(uint32_t unFrameId, uint32_t unTime) override;
    void EncodeEnd(uint32_t unFrameId, uint32_t unTime) override;
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) override;
    // Requests add up instead of replacing one another: 2 and then 3 leave 5 to take. The atomic
    // += loses no count when threads add at once.
    void AddFramesToThrottle(uint32_t unCount) override { m_unFramesToThrottle += unCount; }
    uint32_t FramesToThrottle() override { return m_unFramesToThrottle; }
    void TakeFrameToThrottle() override;
    void SetThrottled(bool bThrottled) override { m_bThrottled = bThrottled; }
    bool IsThrottled() override { return m_bThrottled; }

private:
    TRLServer& m_server;
    TRLStatsTable& m_table;
    TRLFrameLog& m_frameLog;
    TRLFrameStats& m_frames;
    std::atomic<uint32_t> m_unFramesToThrottle = 0;
    std::atomic<bool> m_bThrottled = false;
};
