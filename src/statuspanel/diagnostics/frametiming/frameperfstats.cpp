/*
 * Turns delivered frame records into performance samples and run counts. Enable registers OnFrame
 * with the frame listener but does not start its polling; OnFrame then reads the current frame
 * interval and bus load and passes them with the frame to Record. Record fills a ring of recent
 * samples, which GetRecentSamples copies out, and updates the counters that the summary and the
 * drop report print.
 */
#include "statuspanel/diagnostics/frametiming/frameperfstats.h"

#include "statuspanel/diagnostics/frametiming/framelistener.h"
#include "statuspanel/system/gpuload.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

namespace {

// Zero stands for every case without a reading: interfaces absent, monitoring switched off in the
// settings, no vendor property, or a failed query.
float ReadBusLoad() {
    IVRSystem* pSystem = VRSystem();
    IVRSettings* pSettings = VRSettings();
    if (!pSystem || !pSettings || !pSettings->GetBool("perfcheck", "gpuBusMonitoring"))
        return 0;
    ETrackedPropertyError eError = TrackedProp_Success;
    const int32_t nVendor = pSystem->GetInt32TrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_EdidVendorID_Int32, &eError);
    float flLoad = 0;
    if (eError != TrackedProp_Success ||
        !GetGpuBusUtilization(static_cast<uint32_t>(nVendor), &flLoad))
        return 0;
    return flLoad;
}

} // namespace

// The first match wins, so a frame with drops counts as Dropped however often it was presented.
// Without drops, three or more presents mean OneThirdRate, and two are split by the motion flag.
FramePerfSample_t::EKind ClassifyFrame(const FrameTiming_t& frame) {
    if (frame.unNumDroppedFrames > 0)
        return FramePerfSample_t::Dropped;
    if (frame.unNumFramePresents >= 3)
        return FramePerfSample_t::OneThirdRate;
    if (frame.unNumFramePresents == 2)
        return (frame.unReprojectionFlags & ReprojectionFlag_Motion)
                   ? FramePerfSample_t::MotionSmoothed
                   : FramePerfSample_t::Reprojected;
    return FramePerfSample_t::Normal;
}

std::optional<float> ReadDisplayFrequency() {
    IVRSystem* pSystem = VRSystem();
    if (!pSystem)
        return std::nullopt;
    ETrackedPropertyError eError = TrackedProp_Success;
    const float flFrequency = pSystem->GetFloatTrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_DisplayFrequency_Float, &eError);
    // Refuses zero, negative values and NaN, so callers can divide by the result without a check
    // of their own.
    if (eError != TrackedProp_Success || !(flFrequency > 0))
        return std::nullopt;
    return flFrequency;
}

// Falls back to the default interval, so Record always has a divisor even without a headset
// frequency.
float ReadFrameIntervalMs() {
    const std::optional<float> flFrequency = ReadDisplayFrequency();
    return flFrequency ? 1000.f / *flFrequency : CVRFramePerfStats::k_flDefaultFrameIntervalMs;
}

CVRFramePerfStats* CVRFramePerfStats::Instance() {
    static CVRFramePerfStats s_stats;
    return &s_stats;
}

// The flag also opens the getters, which refuse or report nothing useful until it is set.
void CVRFramePerfStats::Enable() {
    if (m_bEnabled)
        return;
    CQVRFrameListener::Instance()->AddListener(&CVRFramePerfStats::OnFrame);
    m_bEnabled = true;
}

// Listeners are plain function pointers, so this static method finds the object through Instance.
// Interval and bus load are read anew for each frame, including every frame of a catch-up.
void CVRFramePerfStats::OnFrame(const FrameTiming_t& frame) {
    Instance()->Record(frame, ReadFrameIntervalMs(), ReadBusLoad());
}

void CVRFramePerfStats::Record(const FrameTiming_t& frame, float flFrameIntervalMs,
                               float flBusLoad) {
    FramePerfSample_t& sample = m_samples[m_unNextSample];
    // GPU time as a share of the interval: 5 ms in a 10 ms interval gives 0.5, and a value above 1
    // means that the frame overran it.
    sample.flCost = frame.flTotalRenderGpuMs / flFrameIntervalMs;
    sample.flBusLoad = flBusLoad;
    sample.flLatencyMs = frame.flTransferLatencyMs;
    sample.bThrottled = (frame.unReprojectionFlags & ReprojectionFlag_CpuLate) != 0;
    sample.eKind = ClassifyFrame(frame);
    // After the step this is the slot to be overwritten next, so the newest sample lies just
    // before it, wrapping at the end.
    m_unNextSample = (m_unNextSample + 1) % k_unRecentSamples;

    // A run is counted once the first normal frame after it arrives.
    ++m_unFrames;
    if (sample.eKind != FramePerfSample_t::Normal) {
        ++m_unNonNormalFrames;
        ++m_unCurrentRun;
    } else if (m_unCurrentRun > 0) {
        // A run of 2 adds one to index 1, and a run longer than the array goes into its last
        // entry. The test for a run above zero keeps the subtraction from wrapping. A run still
        // open is missing from these counts, though its frames are already in the totals.
        ++m_dropRuns[std::min<uint32_t>(m_unCurrentRun, m_dropRuns.size()) - 1];
        m_unCurrentRun = 0;
    }
}

// Copies the newest samples, oldest of them first, into a buffer that must have room for unCount
// entries. Asking for more than the ring holds fails and writes nothing.
bool CVRFramePerfStats::GetRecentSamples(uint32_t unCount, FramePerfSample_t* pSamples) const {
    if (!m_bEnabled || unCount > k_unRecentSamples)
        return false;
    // Adding the ring size before subtracting keeps the unsigned value from going below zero: with
    // next slot 2 and a count of 5, reading starts three slots before the end.
    uint32_t unSlot = (m_unNextSample + k_unRecentSamples - unCount) % k_unRecentSamples;
    for (uint32_t i = 0; i < unCount; ++i) {
        pSamples[i] = m_samples[unSlot];
        unSlot = (unSlot + 1) % k_unRecentSamples;
    }
    return true;
}

// The first four pairs are the number of runs and their length, the fourth also taking longer
// ones; the last pair is non-normal frames out of all frames.
QString CVRFramePerfStats::GetSummary() const {
    if (!m_bEnabled)
        return {};
    return QStringLiteral("%1/1 %2/2 %3/3 %4/4 %5/%6")
        .arg(QString::number(m_dropRuns[0]), QString::number(m_dropRuns[1]),
             QString::number(m_dropRuns[2]), QString::number(m_dropRuns[3]),
             QString::number(m_unNonNormalFrames), QString::number(m_unFrames));
}

// The separator is placeholder %7, which is replaced at each place where it occurs in the text.
QString CVRFramePerfStats::GetDropReport(char chSeparator) const {
    if (!m_bEnabled)
        return QStringLiteral("Perf System Disabled\n");
    const QString sSeparator(QChar::fromLatin1(chSeparator));
    return QStringLiteral("Drops over entire run:%7  %1 single frame%7  %2 2 frame%7  %3 3 "
                          "frame%7  %4 4 or more%7 Total %5 in %6 frames\n")
        .arg(QString::number(m_dropRuns[0]), QString::number(m_dropRuns[1]),
             QString::number(m_dropRuns[2]), QString::number(m_dropRuns[3]),
             QString::number(m_unNonNormalFrames), QString::number(m_unFrames), sSeparator);
}

void CVRFramePerfStats::LogDropReport() const {
    LogInfo("%s", GetDropReport('-').toUtf8().constData());
}
