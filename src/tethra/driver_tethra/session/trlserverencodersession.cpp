/*
 * Serves an encoder session by forwarding its calls to the server, the server's first data link,
 * the statistics table, the frame log and the frame records. Encode start and end times go into
 * the frame records, and the mean encode-to-send time is worked out from the same records. The
 * throttle count is atomic and is taken down one frame at a time.
 */
#include "tethra/driver_tethra/session/trlserverencodersession.h"

#include "tethra/driver_tethra/link/trldatalink.h"
#include "tethra/driver_tethra/session/trlframelog.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

namespace {

/// Frames whose encode started this long before the newest usable one are not averaged.
constexpr int32_t k_nEncodeWindowUs = 200000;

} // namespace

// The link is looked up on each call; without one the result is null, so callers must check.
ITRLFrameSender* TRLServerEncoderSession::FrameSender() {
    TRLDataLink* pLink = m_server.GetFirstDataLink();
    return pLink ? &pLink->FrameSender() : nullptr;
}

bool TRLServerEncoderSession::IsOnDongleSubnet() {
    TRLDataLink* pLink = m_server.GetFirstDataLink();
    return pLink && pLink->IsOnDongleSubnet();
}

double TRLServerEncoderSession::GetStatistic(std::string_view svName, double flDefault) {
    return m_server.GetSessionValue(svName, flDefault);
}

void TRLServerEncoderSession::SetStatistic(std::string_view svName, double flValue) {
    m_server.SetSessionValue(svName, flValue);
}

std::optional<std::string> TRLServerEncoderSession::PeerText(std::string_view svName) {
    if (!m_table.HasStatistic(svName))
        return std::nullopt;
    return m_table.GetPeerText(svName);
}

uint64_t TRLServerEncoderSession::WireBytesInWindow(double flSeconds) {
    return m_frameLog.BytesInWindow(flSeconds);
}

void TRLServerEncoderSession::SetFrameLogFlag(uint32_t unBit) {
    m_frameLog.SetFlag(unBit);
}

// Averages up to unRecords frames, skipping those without both times; nullopt when none is usable.
std::optional<double> TRLServerEncoderSession::MeanEncodeToSendMs(size_t unRecords) {
    double flSum = 0;
    size_t unUsed = 0;
    std::optional<uint32_t> unCutOff;
    // The newest record is the frame still on its way.
    const std::vector<TRLFrameRecord_t> records = m_frames.NewestRecords(unRecords + 1);
    for (size_t unBack = 1; unBack < records.size(); ++unBack) {
        const TRLFrameRecord_t& record = records[unBack];
        if (record.unEncodeStartTime == 0 || record.unSendStartTime == 0)
            continue;
        // The first usable record sets the cut-off and is itself counted: a start of 1000000 gives
        // 800000, so 799999 ends the walk. The signed difference keeps this right when the 32-bit
        // clock wraps.
        if (!unCutOff)
            unCutOff = record.unEncodeStartTime - k_nEncodeWindowUs;
        else if (static_cast<int32_t>(record.unEncodeStartTime - *unCutOff) < 0)
            break;
        flSum += static_cast<int32_t>(record.unSendStartTime - record.unEncodeStartTime) * 0.001;
        ++unUsed;
    }
    if (unUsed == 0)
        return std::nullopt;
    return flSum / static_cast<double>(unUsed);
}

void TRLServerEncoderSession::EncodeStart(uint32_t unFrameId, uint32_t unTime) {
    m_frames.EncodeStart(unFrameId, unTime);
}

void TRLServerEncoderSession::EncodeEnd(uint32_t unFrameId, uint32_t unTime) {
    m_frames.EncodeEnd(unFrameId, unTime);
}

void TRLServerEncoderSession::AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) {
    m_server.AppendTimeline(nRing, unKind, unTime);
}

// A failed exchange reloads unCount, so zero is tested again and the count can't wrap below it.
void TRLServerEncoderSession::TakeFrameToThrottle() {
    uint32_t unCount = m_unFramesToThrottle;
    while (unCount != 0 && !m_unFramesToThrottle.compare_exchange_weak(unCount, unCount - 1)) {
    }
}
