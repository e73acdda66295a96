// The end of each compositor frame: the encode target goes to the encoder, and the compositor's
// thread waits until the next frame should start.

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlvideostallwatch.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlframestats.h"
#include "tethra/driver_tethra/video/itrlframeencoder.h"

#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include "os/clock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Marks within one PostPresent, recorded with the low 8 bits of a frame index. The numbers don't
// follow time: the order is start, submitted, paced, done, and paced is missing when there is no
// frame period.
enum ETRLPostPresentEvent : uint8_t {
    PostPresentEvent_FrameDone = 16,
    PostPresentEvent_Start = 23,
    PostPresentEvent_Submitted = 24,
    PostPresentEvent_Paced = 25,
};

constexpr uint8_t k_unSpatialEncodingMode = 2;
constexpr uint8_t k_unDescriptionFlags = 1;
/// The encoder is behind: this many frames in flight skip the next one.
constexpr int32_t k_nMaxFramesInFlight = 3;
// The shortest gap between two periodic GPU tasks. It is tested only when a frame is submitted, so
// the real gap can be longer.
constexpr int32_t k_nGpuTaskIntervalUs = 1'500'000;
// Keeps the compositor's thread from spinning while nothing can be sent. Pacing still follows, so
// with no link and no frame period one PostPresent sleeps for 300 + 100 ms.
constexpr auto k_linkDownSleep = std::chrono::milliseconds(300);
constexpr auto k_noPeriodSleep = std::chrono::milliseconds(100);
/// The vsync offset reported when the frames are not paced on the headset's grid.
constexpr double k_flUnpacedVsyncSeconds = 0.0028;
/// The measured tuning looks at the frames of this long a window.
constexpr int64_t k_nRunStartWindowUs = 3'000'000;
/// A sample this many periods off is a glitch.
constexpr int64_t k_nRunStartSampleLimitPeriods = 30;
constexpr double k_flNoWantedRunStart = -1'000'000;
// Serves both as the wanted phase and as the measured one when there are no frame statistics. With
// neither known, 0.5 is compared with 0.5 and there is no difference to correct.
constexpr double k_flDefaultTargetPhase = 0.5;

// Slow steps that are logged.
constexpr double k_flSlowReleaseMs = 50;
constexpr double k_flSlowResourceCheckMs = 10;
constexpr double k_flSlowFrameEventMs = 30;
/// They may come with every frame on a busy machine: each kind writes its first line, and then
/// one every 10 s with the count held back.
CLogFlood g_slowReleaseLines;
CLogFlood g_slowResourceCheckLines;
CLogFlood g_slowFrameEventLines;

/// A process-wide count, so that each forced reset carries a code that the server has not seen.
std::atomic<int32_t> g_nForcedResets = 0;

/// A step's time for its performance warning.
class CStepTimer {
public:
    // Timing begins at construction, so the object has to be declared right before the step it
    // measures. Reading doesn't stop the watch, and a logged time can be slightly above the one
    // that was tested.
    CStepTimer() { m_stopwatch.Start(); }
    double Milliseconds() const { return m_stopwatch.GetElapsedSeconds() * 1000; }

private:
    CStopwatch m_stopwatch;
};

} // namespace

// Runs once per frame and blocks its caller until the next frame should start. The order matters:
// the frame is described and submitted under the current index, the submission raises the index,
// and what follows the pacing already belongs to the next frame.
void TRLHMDDriver::PostPresent(const vr::DriverDirectThrottling_t* pThrottling) {
    VR_TRACE_SCOPE("TRLHMDDriver::PostPresent", "%s", "");
    // A null pointer counts as no throttling and no additional predicted frames.
    const vr::DriverDirectThrottling_t throttling =
        pThrottling ? *pThrottling : vr::DriverDirectThrottling_t{};
    RecordFrameEvent(PostPresentEvent_Start, static_cast<uint8_t>(m_unFrameIndex));
    if (m_pSurface) {
        const CStepTimer release;
        m_pSurface->ReleaseSync();
        if (release.Milliseconds() > k_flSlowReleaseMs)
            TRLLogFlooded(g_slowReleaseLines,
                          "[Perf warning] %0.3fms - HMD graphics context flush & release",
                          release.Milliseconds());
    }

    // Reads the same moment on two clocks for the calibration. The reads must stay next to each
    // other, as any work between them would enter the result as an offset. They come after the
    // surface release, so its duration isn't part of the submit time.
    const double flSeconds = GetSecondsSinceStart();
    uint32_t unNow = m_session.NowMicroseconds();
    m_session.CalibrateTickClock(static_cast<uint64_t>(SecondsToAbsoluteTicks(flSeconds)), unNow);
    // Microseconds in 32 bits wrap after about 71 minutes, so time spans go through this function
    // rather than a plain comparison.
    const int32_t nInterval = TRLMicrosecondsBetween(m_unLastPostPresent, unNow);
    m_unLastPostPresent = unNow;

    // Must come before SubmitToEncoder, which raises m_unFrameIndex. The description and the
    // statistics would otherwise name different frames.
    const TRLFrameDescription_t description = DescribeFrame(unNow);
    TRLFrameStats* const pStats = m_session.FrameStats();
    // The record that the last frame's end opened is this frame's, under its index.
    if (pStats)
        pStats->FrameSubmitted(m_unFrameIndex, unNow, description.unTargetDisplayTime);
    {
        // The frame counts as dropped until SubmitToEncoder clears this, so a skipped frame or a
        // missing link needs no handling of its own.
        const std::scoped_lock lock(m_timingMutex);
        m_timing.unNumFramePresents = 1;
        m_timing.unNumMisPresented = 0;
        m_timing.unNumDroppedFrames = 1;
    }

    if (m_session.IsLinkUp())
        SubmitToEncoder(description, unNow, nInterval);
    else
        os::SleepFor(k_linkDownSleep);

    if (m_pSurface) {
        // Started before the lock is taken, so waiting for the present mutex counts towards the 10
        // ms as well.
        const CStepTimer check;
        // A new swap texture set brings the encode target up to date on the host's thread.
        const std::scoped_lock lock(m_presentMutex);
        m_pSurface->UpdateEncodeTarget();
        if (check.Milliseconds() > k_flSlowResourceCheckMs)
            TRLLogFlooded(g_slowResourceCheckLines, "[Perf warning] %0.3fms - HMD Resource Check",
                          check.Milliseconds());
    }
    {
        const CStepTimer frameEvent;
        m_session.OnHMDFrame();
        if (frameEvent.Milliseconds() > k_flSlowFrameEventMs)
            TRLLogFlooded(g_slowFrameEventLines, "[Perf warning] %0.3fms - HMD Frame Event",
                          frameEvent.Milliseconds());
    }
    // The submission has already raised the index: frame 7 leaves 8 behind, and 8 - 1 names it
    // again. After a skipped frame this names the last one submitted.
    RecordFrameEvent(PostPresentEvent_Submitted, static_cast<uint8_t>(m_unFrameIndex - 1));

    const bool bVsyncSent = PaceFrame(throttling);

    // Cleared only now because ShouldSkipFrame reads m_bFrameUndrawn during the submission.
    m_unLayerCount = 0;
    m_bFrameUndrawn = false;
    RecordFrameEvent(PostPresentEvent_FrameDone, static_cast<uint8_t>(m_unFrameIndex));
    // Goes into the description of the next frame.
    m_unLastTrackingRepeat = m_session.LatestTrackingRepeat();
    // The pacing has blocked in the meantime, so the time is read again. It becomes the start of
    // the record that the next PostPresent completes; after a skipped frame the same index is
    // opened once more.
    unNow = m_session.NowMicroseconds();
    if (pStats) {
        const auto unPeriod = static_cast<int32_t>(m_session.FramePeriod());
        pStats->FrameStart(m_unFrameIndex, unNow,
                           static_cast<uint32_t>(m_pacer.FrameLatency(unPeriod)));
    }
    // On the grid PaceFrame has sent its own event with the computed offset, and this one would be
    // a second for the same frame.
    if (!bVsyncSent)
        m_session.Host().VsyncEvent(k_flUnpacedVsyncSeconds);
}

// Collects what accompanies the encoded image: pose, projections, eye windows, target time and
// sizes. It changes no member, and what isn't set here stays zero from the initialisation.
TRLFrameDescription_t TRLHMDDriver::DescribeFrame(uint32_t unNow) const {
    TRLFrameDescription_t description{};
    description.unFrameIndex = m_unFrameIndex;
    // The size is that of the destination, so both sides must keep the same layout.
    std::memcpy(description.eyeZeroPose, &m_frame.pose, sizeof(description.eyeZeroPose));
    description.homogeneousRow[3] = 1;
    for (int nEye = 0; nEye < 2; ++nEye) {
        std::memcpy(description.eyeProjection[nEye], &m_frame.eyeProjection[nEye],
                    sizeof(description.eyeProjection[nEye]));
        description.eyeWindows[nEye] = {static_cast<int16_t>(m_frame.corners[nEye].nX),
                                        static_cast<int16_t>(m_frame.corners[nEye].nY),
                                        static_cast<int16_t>(m_frame.regions[nEye].nX),
                                        static_cast<int16_t>(m_frame.regions[nEye].nY)};
    }
    description.unSpatialEncodingMode = k_unSpatialEncodingMode;
    description.unTargetDisplayTime = unNow;
    if (m_session.ClientFeatureLevel() >= TRLFramePacer::k_unGridFeatureLevel) {
        // Negative when the predicted display time has already passed. The step through int32_t is
        // needed because converting a negative double straight to unsigned is undefined: 11 ms
        // ahead adds 11000, and 2 ms late adds -2000, which wraps to a subtraction.
        const double flAhead = m_flPredictedDisplaySeconds - m_session.SecondsSinceStart();
        description.unTargetDisplayTime +=
            static_cast<uint32_t>(static_cast<int32_t>(flAhead * 1e6));
    }
    description.unTrackingRepeat = m_unLastTrackingRepeat;
    description.unFlags = k_unDescriptionFlags;
    // FrameEncoder isn't const, hence the cast. Without an encoder its width and height stay 0.
    if (ITRLFrameEncoder* pEncoder = const_cast<TRLHMDDriver*>(this)->FrameEncoder()) {
        description.usEncoderWidth = static_cast<uint16_t>(pEncoder->GetFrameWidth());
        description.usEncoderHeight = static_cast<uint16_t>(pEncoder->GetFrameHeight());
    }
    description.usEncodeWidth = static_cast<uint16_t>(m_nEncodeWidth);
    description.usEncodeHeight = static_cast<uint16_t>(m_nEncodeHeight);
    description.usSubFlags = m_frame.usSubFlags;
    return description;
}

// Only a frame that passes the skip check raises the index, so submitted frames are numbered
// without gaps.
void TRLHMDDriver::SubmitToEncoder(const TRLFrameDescription_t& description, uint32_t unNow,
                                   int32_t nInterval) {
    // The count is published by the first call in a new second: 5,999,999 still belongs to second
    // 5, and 6,000,000 reports and clears it.
    if (const uint32_t unSecond = unNow / 1'000'000; unSecond != m_unCurrentSecond) {
        m_session.SetStatistic("nFramesSkippedPS", m_unSkippedThisSecond);
        m_unCurrentSecond = unSecond;
        m_unSkippedThisSecond = 0;
    }
    // Deactivation deletes the encoder under the present mutex.
    const std::scoped_lock lock(m_presentMutex);
    // Fetched under the lock, since a pointer taken earlier could be deleted before its use.
    ITRLFrameEncoder* const pEncoder = FrameEncoder();
    if (!pEncoder || ShouldSkipFrame(*pEncoder))
        return;
    ForceResetWhenVideoStalls(unNow);
    m_unLastSubmit = unNow;
    if (m_pSurface) {
        VR_TRACE_SCOPE("m_pVideoEnc->SubmitFrame", "%s", "");
        pEncoder->SubmitFrame(m_pSurface->GetEncodeTexture(), description, nInterval);
    }
    {
        // Taken while the present mutex is held. Code that needs both must lock in this order, or
        // the two can deadlock.
        const std::scoped_lock lock(m_timingMutex);
        m_timing.unNumDroppedFrames = 0;
    }
    ++m_unFrameIndex;
    if (TRLMicrosecondsBetween(m_unLastGpuTask, unNow) > k_nGpuTaskIntervalUs && m_pSurface) {
        m_unLastGpuTask = unNow;
        m_pSurface->PeriodicGpuTask();
    }
}

// Decides whether the encoder gets this frame, and counts each skipped frame once whatever the
// reason. Two frames in flight still let the next one through, three don't.
bool TRLHMDDriver::ShouldSkipFrame(ITRLFrameEncoder& encoder) {
    // Called before the queue check so that the throttle is updated on every attempt, also when
    // the queue is full.
    const bool bThrottled = encoder.UpdateThrottle();
    if (encoder.GetFramesInFlight() >= k_nMaxFramesInFlight) {
        ++m_ulEncoderQueueOverflows;
        ++m_unSkippedThisSecond;
        return true;
    }
    if (bThrottled || m_bFrameUndrawn) {
        ++m_unSkippedThisSecond;
        return true;
    }
    return false;
}

// Called with the present mutex held, and only for frames about to be submitted. The watch hears
// of the frame even when forced resets are off, as the permission is just an argument.
void TRLHMDDriver::ForceResetWhenVideoStalls(uint32_t unNow) {
    if (!m_session.VideoStallWatch().OnFrameSubmit(unNow, !m_bNoForcedStreamReset))
        return;
    TRLLogMessage(false, "Timed out waiting for another accepted video packet, trying to force "
                         "the stream reset\n");
    // Incremented before use, so the first forced reset carries 1. The atomic counter gives
    // concurrent callers different codes.
    m_session.HandleUnrecoverableError(++g_nForcedResets);
}

// Waits for the start of the next frame, on the vsync reference for clients below the grid feature
// level and on the headset's frame grid for the others. Returns whether the pace has a vsync
// offset, from which PostPresent decides if the host still needs its event.
bool TRLHMDDriver::PaceFrame(const vr::DriverDirectThrottling_t& throttling) {
    const uint32_t unPeriod = m_session.FramePeriod();
    const uint32_t unNow = m_session.NowMicroseconds();
    // The period is a divisor in CollectRunStartSamples, so zero must not get past this point.
    if (unPeriod < 1) {
        os::SleepFor(k_noPeriodSleep);
        return false;
    }
    TRLFramePacer::Pace_t pace;
    if (m_session.ClientFeatureLevel() < TRLFramePacer::k_unGridFeatureLevel) {
        pace = m_pacer.PaceOnReference(unNow, unPeriod, m_session.VsyncReference());
    } else {
        // Read before the tuning, which may change it, because PaceOnGrid needs the value from
        // before as well.
        const int32_t nRunStartBefore = m_pacer.RunStart();
        UpdateRunStart(unNow, unPeriod);
        m_session.SetPhaseOffset(0);
        pace = m_pacer.PaceOnGrid(unNow, unPeriod, nRunStartBefore, throttling.unFramesToThrottle,
                                  throttling.unAdditionalFramesToPredict, [this](uint32_t unTime) {
                                      return m_session.NextFrameTime(unTime);
                                  });
        // The offset is in microseconds, the host takes seconds and the statistic milliseconds:
        // 2800 becomes 0.0028 and 2.8.
        m_session.Host().VsyncEvent(static_cast<double>(*pace.nVsyncOffset) / 1e6);
        m_session.SetStatistic("dbgSyncOff", static_cast<double>(*pace.nVsyncOffset) / 1000);
        // The pace is already computed, so a change to the extra frames takes effect with the next
        // one.
        UpdateExtraFrames(unPeriod);
        // Released at the end of this branch, before the wait, so that readers of the timing
        // aren't held up for a whole frame.
        const std::scoped_lock lock(m_timingMutex);
        m_timing.unReprojectionFlags = pace.unReprojectionFlags;
    }
    // The clock is passed as a function because the wait has to read it again as time goes by.
    TRLWaitForFrameStart(pace.unTarget, [this] { return m_session.NowMicroseconds(); });
    m_pacer.TakeTarget(pace.unTarget);
    m_bFramePaced = true;
    RecordFrameEvent(PostPresentEvent_Paced, static_cast<uint8_t>(m_unFrameIndex));
    return pace.nVsyncOffset.has_value();
}

// Tunes when a frame starts within its period. Clients below the measured feature level are
// steered by the phase of the last frame towards a target phase, newer ones by samples from the
// recorded frames.
void TRLHMDDriver::UpdateRunStart(uint32_t unNow, uint32_t unPeriod) {
    const auto nPeriod = static_cast<int32_t>(unPeriod);
    if (m_session.ClientFeatureLevel() < TRLFramePacer::k_unMeasuredFeatureLevel) {
        const TRLFrameStats* pStats = m_session.FrameStats();
        m_pacer.TuneRunStartByPhase(m_session.GetStatistic("cRunStartO", k_flNoWantedRunStart),
                                    pStats ? pStats->GetLastPhase() : k_flDefaultTargetPhase,
                                    m_session.GetStatistic("frmTarget", k_flDefaultTargetPhase),
                                    nPeriod);
        m_session.SetStatistic("dRunStart", m_pacer.RunStart() / 1000.0);
        return;
    }
    std::vector<int32_t> samples = CollectRunStartSamples(unNow, nPeriod);
    if (m_pacer.TuneRunStart(samples, nPeriod))
        m_session.SetStatistic("dRunStart", m_pacer.RunStart() / 1000.0);
}

// Yields one sample per usable recent frame, in microseconds, from its target time, its
// acknowledgement and the pacer's latency. The result is empty without statistics or without a
// single complete record.
std::vector<int32_t> TRLHMDDriver::CollectRunStartSamples(uint32_t unNow, int32_t nPeriod) {
    std::vector<int32_t> samples;
    const TRLFrameStats* const pStats = m_session.FrameStats();
    if (!pStats)
        return samples;
    // Rounded down to whole periods: at 11111 us it is 270 frames, or 2,999,970 us.
    const int64_t nWindowFrames = k_nRunStartWindowUs / nPeriod;
    const uint32_t unWindowStart = unNow - static_cast<uint32_t>(nWindowFrames * nPeriod);
    const std::vector<TRLFrameRecord_t> records =
        pStats->NewestRecords(TRLFrameStats::k_unRingSize, [&](const TRLFrameRecord_t& record) {
            return TRLMicrosecondsBetween(unWindowStart, record.unStartTime) >= 0;
        });
    const int32_t nHalf = nPeriod / 2;
    // The headset's latency from acknowledgement to display (t) and the frame's from start to
    // its acknowledgement (u), from the newest frame that has both beyond their minimum.
    std::optional<int32_t> nDisplayAfterAck;
    std::optional<int32_t> nAckAfterStart;
    // Each complete record overwrites the pair until one passes both minimums, at 11111 us more
    // than 5555 for t and more than 11111 for u. If none passes, the last complete one examined
    // stays in use. A time of 0 counts as missing.
    for (const TRLFrameRecord_t& record : records) {
        if (!record.bFirstAckSeen || !record.unDisplayTime1 || !record.unDisplayTime2 ||
            !record.unAckTime3)
            continue;
        nDisplayAfterAck = TRLMicrosecondsBetween(record.unAckTime3, record.unDisplayTime1);
        nAckAfterStart = TRLMicrosecondsBetween(record.unStartTime, record.unDisplayTime2);
        if (*nDisplayAfterAck > nHalf && *nAckAfterStart > nPeriod)
            break;
    }
    if (!nDisplayAfterAck || !nAckAfterStart)
        return samples;
    int32_t nT = *nDisplayAfterAck;
    int32_t nU = *nAckAfterStart;
    const int64_t nLatency = m_pacer.FrameLatency(nPeriod);
    for (const TRLFrameRecord_t& record : records) {
        // Without a first acknowledgement its time is estimated as the frame's start plus the last
        // known u.
        const uint32_t unAcknowledged = record.bFirstAckSeen
                                            ? record.unDisplayTime2
                                            : record.unStartTime + static_cast<uint32_t>(nU);
        // Refreshes t and u from this record, so the records after it are judged by the latest
        // values found. With an estimated acknowledgement u comes out unchanged.
        if (record.unAckTime3 && record.unDisplayTime1 &&
            TRLMicrosecondsBetween(unAcknowledged, record.unAckTime3) > 0) {
            nT = TRLMicrosecondsBetween(record.unAckTime3, record.unDisplayTime1);
            nU = TRLMicrosecondsBetween(record.unStartTime, unAcknowledged);
        }
        // For a target 9000 after the acknowledgement, latency 22000, t 20000 and start value
        // 1000, the sample is 9000 + 22000 - 20000 - 1000 = 10000. At a period of 11111 the limit
        // is 333,330, so it is kept. The 64-bit sum can't overflow before that check.
        const int64_t nSample =
            int64_t(TRLMicrosecondsBetween(unAcknowledged, record.unTargetTime)) + nLatency - nT -
            int64_t(record.unStartValue);
        if (std::abs(nSample) < k_nRunStartSampleLimitPeriods * nPeriod)
            samples.push_back(static_cast<int32_t>(nSample));
    }
    return samples;
}

// Lets the pacer change its number of extra frames only for clients below the measured feature
// level, but publishes the statistics for the others too.
void TRLHMDDriver::UpdateExtraFrames(uint32_t unPeriod) {
    const auto nPeriod = static_cast<int32_t>(unPeriod);
    const TRLFrameStats* const pStats = m_session.FrameStats();
    if (pStats && m_session.ClientFeatureLevel() < TRLFramePacer::k_unMeasuredFeatureLevel &&
        pStats->GetDeadlineOffsetCount() != 0) {
        // A full ring of offsets that arrived since the last change, as if it had been cleared.
        const uint64_t ulPushed = pStats->DeadlineOffsetsPushed();
        // Offsets from before the last change were measured with another number of extra frames.
        // Waiting for a full ring of new ones keeps them out of the mean, so one correction isn't
        // answered by another too soon.
        const bool bFresh =
            ulPushed - m_ulOffsetsAtExtraFrameChange >= TRLFrameStats::k_unOffsetRingSize;
        if (m_pacer.UpdateExtraFrames(static_cast<int64_t>(pStats->GetMeanDeadlineOffset()),
                                      bFresh && pStats->GetDeadlineOffsetCount() ==
                                                    TRLFrameStats::k_unOffsetRingSize,
                                      nPeriod))
            m_ulOffsetsAtExtraFrameChange = ulPushed;
    }
    m_session.SetStatistic("dFrmsAddl", m_pacer.ExtraFrames());
    if (pStats) {
        // The current ring holds the offsets that arrived since E last changed.
        const size_t unCurrent = static_cast<size_t>(
            std::min<uint64_t>(pStats->DeadlineOffsetsPushed() - m_ulOffsetsAtExtraFrameChange,
                               TRLFrameStats::k_unOffsetRingSize));
        // Counts offsets more than half a period off, 5555 us at 11111. Right after a change
        // unCurrent is 0, so older offsets don't show up as early or late.
        const auto [unEarly, unLate] = pStats->CountDeadlineOffsetsBeyond(nPeriod / 2, unCurrent);
        m_session.SetStatistic("dFrmsEarly", static_cast<double>(unEarly));
        m_session.SetStatistic("dFrmsLate", static_cast<double>(unLate));
    }
}
