/*
 * Collects link bandwidth samples in a histogram and reports them as a JSON row through the
 * mailbox and as a log summary. AddSample drives this: there is no timer, so a report goes out
 * only with the first sample after the interval has passed, and the histogram then starts again.
 * Bad link episodes are tracked apart from it, by a begin, updates and an end that logs one line.
 */
#include "tethra/driver_tethra/video/trllinkbandwidthmonitor.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <algorithm>

namespace {

// The counts become one string, such as "[0,3,1]" and a line feed, so the row's field holds text
// and not a JSON array.
std::string HistogramText(const std::array<uint32_t, TRLLinkBandwidthMonitor::k_unBins>& bins) {
    Json::Value array(Json::arrayValue);
    for (const uint32_t unCount : bins)
        array.append(unCount);
    // The statistics rows keep the fast writer's line feed at the end of the text.
    return Json_ToCompactString(array) + "\n";
}

} // namespace

TRLLinkBandwidthMonitor::TRLLinkBandwidthMonitor(Clock_t now)
    : m_now(now ? now : &TRLGetMicroseconds32) {
    // Reads the clock, so m_now must be set by then.
    Reset();
}

int32_t TRLLinkBandwidthMonitor::Now() const {
    return static_cast<int32_t>(m_now());
}

void TRLLinkBandwidthMonitor::Reset() {
    m_histogram.fill(0);
    m_nLastReportTime = Now();
}

// Each bin is 5 units wide: 23 gives 4.6 and goes to bin 4. Negative values land in bin 0, and
// those beyond the range in the last bin.
size_t TRLLinkBandwidthMonitor::BinOf(float flMeasured) {
    const auto nBin = static_cast<int64_t>(flMeasured * 0.2f);
    return static_cast<size_t>(std::clamp<int64_t>(nBin, 0, k_unBins - 1));
}

void TRLLinkBandwidthMonitor::AddSample(float flEstimate, float flMeasured, bool bAutomatic) {
    const int32_t nNow = Now();
    // Counted before the interval is tested, so the sample that triggers a report is part of it.
    ++m_histogram[BinOf(flMeasured)];
    m_flEstimate = flEstimate;
    m_bAutomatic = bAutomatic;
    if (TRLMicrosecondsBetween(static_cast<uint32_t>(m_nLastReportTime),
                               static_cast<uint32_t>(nNow)) > k_nReportIntervalUs) {
        SendRow();
        LogSummary();
        Reset();
        // Reset has read the clock again after the sending; going back to nNow counts that time
        // toward the next interval.
        m_nLastReportTime = nNow;
    }
}

std::string TRLLinkBandwidthMonitor::BuildRow() const {
    Json::Value fields(Json::objectValue);
    fields["Version"] = k_nRowVersion;
    fields["Ts"] = GetSecondsSinceStart();
    fields["Seq"] = m_nSequence;
    fields["EstBW"] = m_flEstimate;
    fields["Auto"] = m_bAutomatic;
    fields["BinW"] = static_cast<double>(k_flBinWidthMbit);
    fields["hist"] = HistogramText(m_histogram);
    Json::Value row(Json::objectValue);
    row["type"] = "add_ogs_row";
    row["table"] = "LumetraDriverTethraBwStats";
    row["session_id_field_name"] = "SessionID";
    row["fields"] = fields;
    return Json_ToCompactString(row);
}

void TRLLinkBandwidthMonitor::SendRow() {
    const std::string sRow = BuildRow();
    // Raised even if the sending fails, so a lost row shows as a gap in "Seq".
    ++m_nSequence;
    CVRMailbox mailbox;
    // Registered anew for each row. If that fails, the message is not tried, and both cases share
    // one log line.
    if (mailbox.Register("trl/linkbwmon") != vr::VRMailboxError_None ||
        mailbox.SendMessage("ogs", sRow) != vr::VRMailboxError_None)
        TRLLogMessage(false, "Failed to send link bandwidth measurement\n");
    mailbox.Unregister();
}

void TRLLinkBandwidthMonitor::LogSummary() const {
    TRLLogInfo("Link BW: Est %0.01f Mbit/s (auto: %d)\n", m_flEstimate, m_bAutomatic ? 1 : 0);
    std::string sCounts;
    for (const uint32_t unCount : m_histogram)
        sCounts += std::to_string(unCount) + ",";
    TRLLogInfo("Link BW hist: w %f  %s\n", static_cast<double>(k_flBinWidthMbit), sCounts.c_str());
}

// Must come before the updates and the end of an episode, as it clears the peak and the count left
// by the last one.
void TRLLinkBandwidthMonitor::BeginBadLink(float flEstimate, bool bAutomatic) {
    m_nEpisodeStart = Now();
    m_flStartEstimate = flEstimate;
    m_bEpisodeAutomatic = bAutomatic;
    m_flPeakPing = 0;
    m_nHoldOffCount = 0;
}

void TRLLinkBandwidthMonitor::UpdateBadLink(double flPing, bool bThrottled) {
    m_flPeakPing = std::max(m_flPeakPing, flPing);
    // Counts the updates that were throttled, not the time spent so.
    if (bThrottled)
        ++m_nHoldOffCount;
}

// Microseconds times 0.001 give the milliseconds logged: 250000 becomes 250.0.
void TRLLinkBandwidthMonitor::EndBadLink(float flEstimate) {
    m_nEpisodeEnd = Now();
    m_flEndEstimate = flEstimate;
    TRLLogInfo("Bad link event: d=%0.01f ms %0.01f mbit/s -> %0.01f mbit/s, ping %0.01f ms, "
               "holdoff %d, auto %d\n",
               TRLMicrosecondsBetween(static_cast<uint32_t>(m_nEpisodeStart),
                                      static_cast<uint32_t>(m_nEpisodeEnd)) *
                   0.001,
               m_flStartEstimate, m_flEndEstimate, m_flPeakPing, m_nHoldOffCount,
               m_bEpisodeAutomatic ? 1 : 0);
}
