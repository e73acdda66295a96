#include "tethra/driver_tethra/session/trlframelog.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlstatstable.h"

#include <cstdio>

TRLFrameLog::TRLFrameLog(const TRLStatsTable& stats)
    : m_stats(stats), m_pRecords(std::make_unique<TRLFrameLogRecord_t[]>(k_nCapacity)) {}

void TRLFrameLog::AddBytes(ETRLTrafficClass eClass, uint32_t unBytes) {
    if (eClass >= TRLTraffic_Count)
        return;
    std::atomic_ref(m_pRecords[m_nCurrent].counters[eClass])
        .fetch_add(unBytes, std::memory_order_relaxed);
}

void TRLFrameLog::SetFlag(uint32_t unBit) {
    if (unBit < 32) {
        std::atomic_ref(m_pRecords[m_nCurrent].counters[TRLTraffic_Exceptions])
            .fetch_or(1u << unBit, std::memory_order_relaxed);
    }
}

void TRLFrameLog::Advance(const TRLFrameLogFacts_t& facts) {
    TRLFrameLogRecord_t& record = m_pRecords[m_nCurrent];
    const uint64_t ulNow = static_cast<uint64_t>(TRLGetMicroseconds());
    record.unMCS = static_cast<uint32_t>(m_stats.GetValue("sRFTXRate"));
    record.flDbgWait = m_stats.GetValue("dbgTXWaitMS");
    record.flQThrottle = m_stats.GetValue("dBWMux");
    record.ulFrameTimeAbsolute = ulNow;
    record.unTimeSinceLastWGP =
        static_cast<uint32_t>(ulNow) - static_cast<uint32_t>(m_stats.GetValue("tsLastWGP"));
    record.unEstimatedPing = facts.unEstimatedPing;
    record.flExpectedPing = m_stats.GetValue("sPingMS");
    record.flEncodeTime = m_stats.GetValue("dbgEncTimeMS");
    record.unFramesToThrottle = facts.unFramesToThrottle;
    record.flEstLinkBW = m_stats.GetValue("dEstLinkBW");
    record.flProblemBW = m_stats.GetValue("dProblemBW");
    record.headPose = facts.headPose;
    record.flRemapTime = m_stats.GetValue("dbgRemap");
    record.flStartEnc = m_stats.GetValue("dbgStartEnc");

    // The next record is cleared before the counting threads are sent to it.
    const int32_t nNext = (m_nCurrent + 1) % k_nCapacity;
    TRLFrameLogRecord_t& next = m_pRecords[nNext];
    next.counters = {};
    next.ulFrameTimeAbsolute = 0;
    m_nCurrent = nNext;
}

uint64_t TRLFrameLog::BytesInWindow(double flSeconds) const {
    const int32_t nNewest = (m_nCurrent + k_nCapacity - 1) % k_nCapacity;
    const uint64_t ulNewestTime = m_pRecords[nNewest].ulFrameTimeAbsolute;
    const auto ulWindow = static_cast<uint64_t>(flSeconds * 1e6);
    uint64_t ulBytes = 0;
    for (int32_t nStep = 0; nStep < k_nCapacity - 1; ++nStep) {
        const TRLFrameLogRecord_t& record =
            m_pRecords[(nNewest + k_nCapacity - nStep) % k_nCapacity];
        if (record.ulFrameTimeAbsolute == 0 || ulNewestTime - record.ulFrameTimeAbsolute > ulWindow)
            break;
        ulBytes += record.counters[TRLTraffic_Wire];
    }
    return ulBytes;
}

bool TRLFrameLog::Dump(const std::string& sFolder) const {
    const std::string sPath = sFolder + "/recentlog_" + TRLGetLocalTimeFileStamp() + ".txt";
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (!pFile) {
        TRLLogMessage(false, "Could not log to disk.\n");
        return false;
    }
    std::fprintf(pFile, "Channel: %d\n", static_cast<int>(m_stats.GetValue("sChannel", 0)));
    std::fprintf(pFile, "tsFrameTimeAbsolute\tWire\tEncode\tFEC\tXPort\tSound\tRetry\tLogic\tNote\t"
                        "Exceptions\tMCS\tDbgWait\tQThrottle\tTimeSinceLastWGPMS\tEstimatedPingMS\t"
                        "ExpectedPingMS\tX\tY\tZ\tW\tX\tY\tZ\ttEncodeTimeMS\tFramesToThrottle\t"
                        "RemapTimeMS\tStartEncMS\n");
    for (int32_t nStep = 1; nStep < k_nCapacity; ++nStep) {
        const TRLFrameLogRecord_t& record = m_pRecords[(m_nCurrent + nStep) % k_nCapacity];
        if (record.ulFrameTimeAbsolute == 0)
            continue;
        std::fprintf(pFile, "%u", static_cast<uint32_t>(record.ulFrameTimeAbsolute));
        for (uint32_t unCounter : record.counters)
            std::fprintf(pFile, "\t%d", static_cast<int32_t>(unCounter));
        std::fprintf(pFile, "\t%02x\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f", record.unMCS, record.flDbgWait,
                     record.flQThrottle, record.unTimeSinceLastWGP * 0.001,
                     record.unEstimatedPing * 0.001, record.flExpectedPing);
        for (float flPose : record.headPose)
            std::fprintf(pFile, "\t%.3f", flPose);
        std::fprintf(pFile, "\t%.3f\t%u\t%.3f\t%.3f\n", record.flEncodeTime,
                     record.unFramesToThrottle, record.flRemapTime, record.flStartEnc);
    }
    std::fclose(pFile);
    return true;
}
