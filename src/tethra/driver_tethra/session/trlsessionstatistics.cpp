/*
 * Joins the session root to the statistics table and the frame log. Callers hand over and receive
 * records as raw bytes, which are copied to and from typed records here before the table sees
 * them. The root supplies the clock that moves the peer's times onto ours, and its variable
 * transport triggers the dump of the frame log.
 */
#include "tethra/driver_tethra/session/trlsessionstatistics.h"

#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trlroot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

TRLSessionStatistics::TRLSessionStatistics(TRLRoot& root) : m_root(root) {
    root.Values().AddVariableListener(
        k_unDumpFrameLogValue,
        [this](ValueTransportID, bool bReceived) {
            // A value set on this side does not dump the log; it takes one received from the peer.
            if (bReceived)
                m_frameLog.Dump(TRLGetDiagnosticsFolder());
        },
        this);
}

double TRLSessionStatistics::GetValue(std::string_view svName, double flDefault) const {
    return m_table.GetValue(svName, flDefault);
}

void TRLSessionStatistics::SetValue(std::string_view svName, double flValue) {
    m_table.SetValue(svName, flValue);
}

size_t TRLSessionStatistics::FillStatistics(std::span<std::byte> records, size_t unCount) {
    std::array<TRLStatisticRecord_t, 16> filled{};
    // The smallest of three limits wins: a request for 40 records with room for 12 gives 12, with
    // room for 30 it gives 16.
    const size_t unFilled = std::min({unCount, filled.size(), records.size() / sizeof(filled[0])});
    m_table.FillStatistics(std::span(filled).first(unFilled));
    // Copied as bytes because the caller's span promises no alignment for a record.
    std::memcpy(records.data(), filled.data(), unFilled * sizeof(filled[0]));
    return unFilled;
}

void TRLSessionStatistics::ReceiveStatistics(std::span<const std::byte> records) {
    // The division rounds down, so an incomplete record at the end is dropped.
    std::vector<TRLStatisticRecord_t> received(records.size() / sizeof(TRLStatisticRecord_t));
    std::memcpy(received.data(), records.data(), received.size() * sizeof(TRLStatisticRecord_t));
    // The peer's times are on its clock: the offset is what its time 0 is on ours.
    const auto nOffset = static_cast<int32_t>(m_root.Clock().RemoteToLocal(0));
    m_table.ReceiveStatistics(received, nOffset);
}

void TRLSessionStatistics::AddFrameLogBytes(int nClass, uint32_t unBytes) {
    // The class arrives as a plain int; one outside the enum's range is ignored before the cast.
    if (nClass >= 0 && nClass < static_cast<int>(TRLTraffic_Count))
        m_frameLog.AddBytes(static_cast<ETRLTrafficClass>(nClass), unBytes);
}
