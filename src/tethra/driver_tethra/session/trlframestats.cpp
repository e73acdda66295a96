#include "tethra/driver_tethra/session/trlframestats.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include "vrcore/json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>

namespace {

constexpr int32_t k_nLatencyPeakLimitUs = 100000;
constexpr int32_t k_nShortWindowUs = 50000;
constexpr int32_t k_nLongWindowUs = 500000;
constexpr int32_t k_nSecondUs = 1000000;
constexpr int32_t k_nPassBinningUs = 2000000;
/// An acknowledgement's link record header and where in it the payload's length lies.
constexpr size_t k_unAckHeaderBytes = 8;
constexpr size_t k_unAckLengthOffset = 4;

int64_t LinearBin(int32_t nMicroseconds) {
    return std::clamp<int64_t>(nMicroseconds / 1000, 0, 999);
}

/// trunc(10 ln(milliseconds)), within 0..29.
int64_t LogarithmicBin(int32_t nMicroseconds) {
    const double flMilliseconds = nMicroseconds / 1000.0;
    if (flMilliseconds <= 0)
        return 0;
    return std::clamp<int64_t>(static_cast<int64_t>(std::trunc(10 * std::log(flMilliseconds))), 0,
                               29);
}

template <typename T>
T ReadAt(std::span<const std::byte> bytes, size_t unOffset) {
    T value{};
    std::memcpy(&value, bytes.data() + unOffset, sizeof(value));
    return value;
}

} // namespace

template <size_t N>
std::string TRLHistogram_t<N>::ToText(size_t unCount) const {
    Json::Value histogram;
    histogram["version"] = 1;
    Json::Value& data = histogram["data"] = Json::arrayValue;
    for (size_t unBin = 0; unBin < std::min(unCount, N); ++unBin)
        data.append((*this)[unBin]);
    return Json_ToCompactString(histogram);
}

template struct TRLHistogram_t<12>;
template struct TRLHistogram_t<30>;
template struct TRLHistogram_t<200>;
template struct TRLHistogram_t<1000>;

void TRLFrameStats::FrameStart(uint32_t unFrameId, uint32_t unTime, uint32_t unValue) {
    {
        const std::scoped_lock lock(m_mutex);
        m_unWriteIndex = (m_unWriteIndex + 1) % k_unRingSize;
        TRLFrameRecord_t& record = m_records[m_unWriteIndex];
        record = {};
        record.unFrameId = unFrameId;
        record.unStartTime = unTime;
        record.unStartValue = unValue;
        record.usSendId = TRLFrameRecord_t::k_usNotSent;
        m_byFrameId[unFrameId % k_unRingSize] = static_cast<uint16_t>(m_unWriteIndex);
    }
    if (TRLMicrosecondsBetween(m_unLastPathReset, unTime) > k_nSecondUs) {
        m_host.WriteHeadsetPath("/transferlatencyms", 0);
        m_host.WriteHeadsetPath("/transferlatencymslong", 0);
        m_unLastPathReset = unTime;
    }
}

TRLFrameRecord_t* TRLFrameStats::FindByFrameId(uint32_t unFrameId) {
    TRLFrameRecord_t& record = m_records[m_byFrameId[unFrameId % k_unRingSize]];
    return record.unFrameId == unFrameId ? &record : nullptr;
}

std::optional<TRLFrameRecord_t> TRLFrameStats::FindFrame(uint32_t unFrameId) const {
    const std::scoped_lock lock(m_mutex);
    if (const TRLFrameRecord_t* pRecord =
            const_cast<TRLFrameStats*>(this)->FindByFrameId(unFrameId))
        return *pRecord;
    return std::nullopt;
}

std::vector<TRLFrameRecord_t>
TRLFrameStats::NewestRecords(size_t unCount,
                             const std::function<bool(const TRLFrameRecord_t&)>& bKeepGoing) const {
    std::vector<TRLFrameRecord_t> records;
    const std::scoped_lock lock(m_mutex);
    for (size_t unBack = 0; unBack < std::min(unCount, k_unRingSize); ++unBack) {
        const TRLFrameRecord_t& record =
            m_records[(m_unWriteIndex + k_unRingSize - unBack) % k_unRingSize];
        if (bKeepGoing && !bKeepGoing(record))
            break;
        records.push_back(record);
    }
    return records;
}

TRLFrameRecord_t* TRLFrameStats::FindBySendId(uint16_t usSendId) {
    TRLFrameRecord_t& record = m_records[m_bySendId[usSendId % k_unRingSize]];
    return record.usSendId == usSendId ? &record : nullptr;
}

void TRLFrameStats::FrameSubmitted(uint32_t unFrameId, uint32_t unSubmitTime,
                                   uint32_t unTargetTime) {
    const std::scoped_lock lock(m_mutex);
    if (TRLFrameRecord_t* pRecord = FindByFrameId(unFrameId)) {
        pRecord->unSubmitTime = unSubmitTime;
        pRecord->unTargetTime = unTargetTime;
    }
}

void TRLFrameStats::EncodeStart(uint32_t unFrameId, uint32_t unTime) {
    const std::scoped_lock lock(m_mutex);
    if (TRLFrameRecord_t* pRecord = FindByFrameId(unFrameId))
        pRecord->unEncodeStartTime = unTime;
}

void TRLFrameStats::EncodeEnd(uint32_t unFrameId, uint32_t unTime) {
    const std::scoped_lock lock(m_mutex);
    if (TRLFrameRecord_t* pRecord = FindByFrameId(unFrameId))
        pRecord->unEncodeEndTime = unTime;
}

void TRLFrameStats::OnFrameSendStart(uint32_t unFrameId, uint16_t usSendId, uint32_t unTime) {
    const int32_t nPing = static_cast<int32_t>(m_stats.GetValue("cPingAMS", 0) * 1000);
    const int32_t nLatencyPeak = std::min(m_host.GetLatencyPeak(), k_nLatencyPeakLimitUs);
    m_nWindowLatencyPeak = std::max(m_nWindowLatencyPeak, nLatencyPeak);
    m_nWindowPing = std::max(m_nWindowPing, nPing);
    m_nLongWindowPing = std::max(m_nLongWindowPing, nPing);

    if (TRLMicrosecondsBetween(m_unWindowStart, unTime) > k_nShortWindowUs) {
        m_latencyPeakHistogram.Count(LinearBin(m_nWindowLatencyPeak));
        m_pingHistogram.Count(LinearBin(m_nWindowPing));
        m_logLatencyPeakHistogram.Count(LogarithmicBin(m_nWindowLatencyPeak));
        m_logPingHistogram.Count(LogarithmicBin(m_nWindowPing));
        m_nWindowLatencyPeak = m_nWindowPing = 0;
        m_unWindowStart = unTime;
    }
    if (TRLMicrosecondsBetween(m_unLongWindowStart, unTime) > k_nLongWindowUs) {
        m_host.WriteHeadsetPath("/transferlatencymslong", m_nLongWindowPing / 1000.0f);
        m_nLongWindowPing = 0;
        m_unLongWindowStart = unTime;
    }
    m_host.WriteHeadsetPath("/transferlatencyms", nPing / 1000.0f);

    const auto unRoundTrip = static_cast<uint32_t>(m_host.GetRoundTrip());
    const std::scoped_lock lock(m_mutex);
    TRLFrameRecord_t* pRecord = FindByFrameId(unFrameId);
    if (!pRecord)
        return;
    pRecord->unSendStartTime = unTime;
    pRecord->usSendId = usSendId;
    m_bySendId[usSendId % k_unRingSize] = static_cast<uint16_t>(pRecord - m_records.data());
    pRecord->unRoundTripAtSend = unRoundTrip;
    pRecord->unPingAtSendUs = static_cast<uint32_t>(nPing);
    pRecord->unLatencyPeakAtSend = static_cast<uint32_t>(nLatencyPeak);
    const int32_t nEncodeToSend = TRLMicrosecondsBetween(pRecord->unEncodeStartTime, unTime);
    m_encodeToSendHistogram.Count(std::clamp(nEncodeToSend / 500, 0, 199));
    m_coarseEncodeToSendHistogram.Count(std::clamp(nEncodeToSend / 2000, 0, 11));
}

void TRLFrameStats::OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) {
    const std::scoped_lock lock(m_mutex);
    if (TRLFrameRecord_t* pRecord = FindByFrameId(unFrameId))
        pRecord->unSendEndTime = unTime;
}

void TRLFrameStats::PushDeadlineOffset(int32_t nOffset) {
    if (const std::optional<int32_t> nReplaced = m_deadlineOffsets.Push(nOffset))
        m_nOffsetSum -= *nReplaced;
    m_nOffsetSum += nOffset;
    ++m_ulDeadlineOffsetsPushed;
}

double TRLFrameStats::GetMeanDeadlineOffset() const {
    const std::scoped_lock lock(m_mutex);
    const size_t unCount = m_deadlineOffsets.Count();
    return unCount ? static_cast<double>(m_nOffsetSum) / unCount : 0.0;
}

size_t TRLFrameStats::GetDeadlineOffsetCount() const {
    const std::scoped_lock lock(m_mutex);
    return m_deadlineOffsets.Count();
}

std::pair<size_t, size_t> TRLFrameStats::CountDeadlineOffsetsBeyond(int32_t nBound,
                                                                    size_t unNewest) const {
    const std::scoped_lock lock(m_mutex);
    std::pair<size_t, size_t> counts;
    m_deadlineOffsets.ForNewest(unNewest, [&](int32_t nOffset) {
        counts.first += nOffset > nBound ? 1 : 0;
        counts.second += nOffset < -nBound ? 1 : 0;
    });
    return counts;
}

void TRLFrameStats::PushPhase(float flPhase) {
    m_flPhase = flPhase;
    const double flAngle = 2 * std::numbers::pi * flPhase;
    const std::pair<float, float> point{static_cast<float>(std::cos(flAngle)),
                                        static_cast<float>(std::sin(flAngle))};
    if (const std::optional<std::pair<float, float>> replaced = m_phases.Push(point)) {
        m_flCosSum -= replaced->first;
        m_flSinSum -= replaced->second;
    }
    m_flCosSum += point.first;
    m_flSinSum += point.second;
}

void TRLFrameStats::OnFrameAck(std::span<const std::byte> record) {
    // The header's payload length says which pairs are there; a pair that would lie past the
    // record is not read.
    if (record.size() < k_unAckHeaderBytes + 8)
        return;
    const size_t unLength = ReadAt<uint16_t>(record, k_unAckLengthOffset);
    if (unLength < 8)
        return;
    const bool bPair3 = unLength >= 12 && record.size() >= 24;
    const bool bPair4 = unLength >= 20 && record.size() >= 32;
    const int32_t nPeriod = m_host.GetFramePeriod();
    const uint32_t unPhaseReference = m_host.GetPhaseReference();
    const auto nDeadline = static_cast<int32_t>(m_stats.GetValue("frmDeadline", 4) * 1000);
    // The headset's times, as the PC's, taken before the lock.
    const auto PcTime = [&](bool bPresent, size_t unOffset) {
        return bPresent ? m_host.HeadsetToPcTime(ReadAt<uint32_t>(record, unOffset)) : 0u;
    };
    const uint32_t unDisplayTime2 = PcTime(true, 8);
    const uint32_t unAckTime2 = PcTime(true, 12);
    const uint32_t unDisplayTime1 = PcTime(bPair3, 20);
    const uint32_t unAckTime3 = PcTime(bPair4, 28);
    bool bPushedOffset = false;
    std::optional<uint32_t> unShownSubmitTime;
    std::unique_lock lock(m_mutex);

    if (bPair3) {
        if (TRLFrameRecord_t* pRecord = FindBySendId(ReadAt<uint16_t>(record, 16))) {
            if (pRecord->unDisplayTime1 == 0)
                pRecord->unDisplayTime1 = unDisplayTime1;
            if (TRLMicrosecondsBetween(pRecord->unDisplayTime1, pRecord->unDisplayTime2) < 0) {
                const int32_t nOffset =
                    TRLMicrosecondsBetween(pRecord->unDisplayTime1, pRecord->unTargetTime);
                if (std::abs(nOffset) < 3 * nPeriod)
                    PushDeadlineOffset(nOffset);
                bPushedOffset = true;
            }
        }
    }

    if (TRLFrameRecord_t* pRecord = FindBySendId(ReadAt<uint16_t>(record, 2))) {
        pRecord->unDisplayTime2 = unDisplayTime2;
        if (pRecord->unSubmitTime != 0)
            unShownSubmitTime = pRecord->unSubmitTime;
        if (!pRecord->bFirstAckSeen && nPeriod > 0) {
            pRecord->bFirstAckSeen = 1;
            int32_t nPhase =
                TRLMicrosecondsBetween(unPhaseReference,
                                       pRecord->unDisplayTime2 + static_cast<uint32_t>(nDeadline)) %
                nPeriod;
            if (nPhase < 0)
                nPhase += nPeriod;
            PushPhase(static_cast<float>(nPhase) / static_cast<float>(nPeriod));
            if (!bPushedOffset) {
                const int32_t nOffset =
                    nPhase +
                    TRLMicrosecondsBetween(pRecord->unDisplayTime2, pRecord->unTargetTime) -
                    2 * nPeriod - nDeadline;
                if (std::abs(nOffset) < 3 * nPeriod)
                    PushDeadlineOffset(nOffset);
            }
        }
    }

    if (TRLFrameRecord_t* pRecord = FindBySendId(ReadAt<uint16_t>(record, 6))) {
        pRecord->unAckTime2 = unAckTime2;
        const int32_t nLatency =
            TRLMicrosecondsBetween(pRecord->unEncodeEndTime, pRecord->unAckTime2);
        m_ackLatencyHistogram.Count(LinearBin(nLatency));
        m_nSecondMaximum = std::max(m_nSecondMaximum, nLatency);
        if (TRLMicrosecondsBetween(m_unSecondStart, pRecord->unAckTime2) > k_nSecondUs) {
            m_ackLatencyMaximumHistogram.Count(LinearBin(m_nSecondMaximum));
            m_unSecondStart = pRecord->unAckTime2;
            m_nSecondMaximum = 0;
        }
    }

    if (bPair4) {
        if (TRLFrameRecord_t* pRecord = FindBySendId(ReadAt<uint16_t>(record, 24));
            pRecord && pRecord->unAckTime3 == 0)
            pRecord->unAckTime3 = unAckTime3;
    }
    lock.unlock();
    if (unShownSubmitTime)
        m_host.OnFrameShown(*unShownSubmitTime);
}

void TRLFrameStats::UpdatePacketPass(uint32_t unTime, double flClientPass, double flServerPass) {
    if (TRLMicrosecondsBetween(m_unLastPassBinning, unTime) <= k_nPassBinningUs)
        return;
    const auto bin = [](double flPass) {
        return static_cast<int64_t>(std::trunc(2 * (100 - flPass) + 0.9));
    };
    const int64_t nClientBin = bin(flClientPass);
    const int64_t nServerBin = bin(flServerPass);
    m_clientFailHistogram.Count(nClientBin);
    m_serverFailHistogram.Count(nServerBin);
    m_unLastPassBinning = unTime;
}
