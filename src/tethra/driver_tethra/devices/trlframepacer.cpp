/*
 * Computes when the next frame should start, either on a vsync reference or on the headset's frame
 * grid, and tunes the run-start offset R and the extra frames E from measurements. PaceOnGrid uses
 * R and E as the tuning methods left them and remembers the display time it chose. The pace
 * methods do not store the target: TakeTarget must do so, or the next frame is spaced from an old
 * one.
 */
#include "tethra/driver_tethra/devices/trlframepacer.h"

#include "tethra/driver_tethra/link/trlclock.h"

#include "os/clock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

/// A reference-paced frame starts at least this long after the one before.
constexpr int32_t k_nMinReferenceStep = 8000;
/// The measured tuning's profile: the percentile, the margin it leaves, and R's bounds in periods.
constexpr double k_flRunStartPercentile = 0.995;
constexpr int32_t k_nRunStartMargin = 2000;
constexpr int32_t k_nRunStartLowerPeriods = 1;
constexpr int32_t k_nRunStartUpperPeriods = 4;
constexpr size_t k_unMinRunStartSamples = 10;
/// The phase tuning's gains, microseconds per period of phase error, early and late.
constexpr double k_flPhaseGainEarly = 200;
constexpr double k_flPhaseGainLate = 120;
/// The headset's wanted offset counts only above this many milliseconds.
constexpr double k_flNoWantedRunStart = -100'000;

// The % operator keeps the sign of the value, so a negative remainder is lifted by one period:
// -22000 over 10000 leaves -2000 and gives 8000.
int64_t PositiveModulo(int64_t nValue, int64_t nPeriod) {
    const int64_t nRemainder = nValue % nPeriod;
    return nRemainder < 0 ? nRemainder + nPeriod : nRemainder;
}

int32_t Difference(uint32_t unEarlier, uint32_t unLater) {
    return TRLMicrosecondsBetween(unEarlier, unLater);
}

} // namespace

TRLFramePacer::Pace_t TRLFramePacer::PaceOnReference(uint32_t unNow, uint32_t unPeriod,
                                                     uint32_t unVsyncReference) {
    const int32_t nHalf = static_cast<int32_t>(unPeriod / 2);
    // The half period added here and taken off below picks the nearest grid time. With a period of
    // 10000, now 100000 and the reference 73000, nAhead is 8000 and the target 103000.
    const int64_t nAhead =
        PositiveModulo(int64_t(Difference(unNow, unVsyncReference)) + nHalf, unPeriod);
    Pace_t pace;
    pace.unTarget = unNow + static_cast<uint32_t>(nAhead) - static_cast<uint32_t>(nHalf);
    if (m_unLastTarget != 0 && Difference(m_unLastTarget, pace.unTarget) < k_nMinReferenceStep)
        pace.unTarget += unPeriod;
    return pace;
}

TRLFramePacer::Pace_t
TRLFramePacer::PaceOnGrid(uint32_t unNow, uint32_t unPeriod, int32_t nRunStartBefore,
                          uint32_t unFramesToThrottle, uint32_t unAdditionalFramesToPredict,
                          const std::function<uint32_t(uint32_t)>& nextFrameTime) {
    const auto nPeriod = static_cast<int32_t>(unPeriod);
    const int32_t nHalf = nPeriod / 2;
    const bool bHadTarget = m_unLastTarget != 0;
    const uint32_t unLastTarget = bHadTarget ? m_unLastTarget : unNow - unPeriod;

    // The next start on from the last one, moved by this frame's tuning, and not in the past.
    uint32_t unStart =
        unLastTarget + unPeriod + static_cast<uint32_t>(nRunStartBefore - m_nRunStart);
    // A late start is moved by whole periods, which keeps its phase: 12000 late with a period of
    // 10000 adds 20000, so it lies 8000 ahead of now.
    if (const int32_t nLate = Difference(unStart, unNow); nLate > 0)
        unStart += static_cast<uint32_t>(nLate - nLate % nPeriod + nPeriod);
    unStart += unFramesToThrottle * unPeriod;

    // This has to follow the start computed above. Normalised earlier, R could differ from
    // nRunStartBefore by whole periods, and the start would shift by them.
    NormaliseRunStart(nPeriod);

    // Searching from half a period before the expected vsync finds the grid time nearest to it,
    // not just the next one.
    uint32_t unVsync = nextFrameTime(unStart + static_cast<uint32_t>(m_nRunStart - nHalf));
    uint32_t unDisplay = unVsync + static_cast<uint32_t>(nPeriod * m_nExtraFrames);
    if (m_unLastVsync == 0)
        m_unLastVsync = unDisplay - unPeriod;
    // Two frames never share a display slot.
    if (Difference(m_unLastVsync, unDisplay) < nHalf) {
        // If E has just dropped by one, the display time can equal the last one: nBehind is 0 and
        // the step is one period. At 10000 behind with a period of 10000 the step is 20000.
        const int32_t nBehind = Difference(unDisplay, m_unLastVsync);
        const auto unStep = static_cast<uint32_t>(nBehind - nBehind % nPeriod + nPeriod);
        unVsync += unStep;
        unDisplay += unStep;
    }

    Pace_t pace;
    pace.unTarget = unVsync - static_cast<uint32_t>(m_nRunStart);
    // Starts are kept apart as well: a target less than half a period after the last one becomes
    // the last one plus a period.
    if (bHadTarget && Difference(m_unLastTarget, pace.unTarget) < nHalf)
        pace.unTarget = m_unLastTarget + unPeriod;
    // Despite the member's name this is the display time, with E's periods included, because that
    // is what the slot check above compares.
    m_unLastVsync = unDisplay;
    pace.nVsyncOffset = Difference(unNow, unVsync);
    // The cap of 15 keeps the prediction within bits 4 to 7; the throttle count takes bits 8 to
    // 11. With one of each the flags are 4 + 16 + 256 = 276.
    const uint32_t unPredicted = std::min<uint32_t>(
        unAdditionalFramesToPredict + static_cast<uint32_t>(m_nExtraFrames), k_nMaxExtraFrames);
    pace.unReprojectionFlags = 4 | unPredicted << 4 | (unFramesToThrottle & 15) << 8;
    return pace;
}

void TRLFramePacer::NormaliseRunStart(int32_t nPeriod) {
    if (m_nRunStart <= 0) {
        // With a period of 10000, R = -2500 becomes 7500 and E drops by one, so the latency E x P
        // + R is unchanged unless the clamp holds E.
        const int32_t nPeriods = (nPeriod - m_nRunStart - 1) / nPeriod;
        m_nExtraFrames = std::clamp(m_nExtraFrames - nPeriods, 0, k_nMaxPacedExtraFrames);
        m_nRunStart += nPeriods * nPeriod;
    } else if (m_nRunStart > nPeriod) {
        // The other direction: with a period of 10000, R = 25000 becomes 5000 and E grows by two.
        const int32_t nPeriods = m_nRunStart / nPeriod;
        m_nExtraFrames = std::clamp(m_nExtraFrames + nPeriods, 0, k_nMaxPacedExtraFrames);
        m_nRunStart -= nPeriods * nPeriod;
    }
}

bool TRLFramePacer::TuneRunStart(std::span<int32_t> samples, int32_t nPeriod) {
    if (samples.size() < k_unMinRunStartSamples)
        return false;
    // The caller's samples are sorted in place, so their order in time is lost.
    std::ranges::sort(samples);
    const size_t unCount = samples.size();
    const size_t unIndex = std::min(
        static_cast<size_t>(static_cast<double>(unCount) * k_flRunStartPercentile), unCount - 1);
    const int64_t nPercentile = samples[unIndex];
    const int64_t nMean = std::llround(
        static_cast<double>(std::accumulate(samples.begin(), samples.end(), int64_t(0))) /
        static_cast<double>(unCount));
    int64_t nStep = k_nRunStartMargin - nPercentile;
    if (nMean + nStep > int64_t(k_nRunStartUpperPeriods) * nPeriod)
        nStep = int64_t(k_nRunStartUpperPeriods) * nPeriod - nMean;
    if (nMean + nStep < int64_t(k_nRunStartLowerPeriods) * nPeriod)
        nStep = int64_t(k_nRunStartLowerPeriods) * nPeriod - nMean;
    // Early frames cost latency only, so R comes down slowly: a fifth of a period in 5 s.
    const int32_t nMaxFall = std::max(1, nPeriod / (5'000'000 / nPeriod));
    // Only a fall is limited, and as the last step, so it also slows a fall that the upper bound
    // asked for. A period of 10000 allows 20 us a call.
    nStep = std::max<int64_t>(nStep, -nMaxFall);
    m_nRunStart += static_cast<int32_t>(nStep);
    return true;
}

void TRLFramePacer::TuneRunStartByPhase(double flWantedMilliseconds, double flPhase,
                                        double flTargetPhase, int32_t nPeriod) {
    if (flWantedMilliseconds > k_flNoWantedRunStart) {
        m_nRunStart = static_cast<int32_t>(flWantedMilliseconds * 1000);
    } else {
        // The error wraps into -0.5..0.5, the short way round: phase 0.875 against target 0.125
        // gives -0.25, and R falls by 30 us. The reverse gives 0.25 and a rise of 50 us.
        double flError = std::remainder(flPhase - flTargetPhase, 1.0);
        if (flError > 0)
            m_nRunStart += static_cast<int32_t>(k_flPhaseGainEarly * flError);
        else
            m_nRunStart -= static_cast<int32_t>(-k_flPhaseGainLate * flError);
    }
    m_nRunStart = static_cast<int32_t>(PositiveModulo(m_nRunStart, nPeriod));
}

bool TRLFramePacer::UpdateExtraFrames(int64_t nMeanOffset, bool bRingFull, int32_t nPeriod) {
    const int32_t nHalf = nPeriod / 2;
    const int64_t nPeriods =
        nMeanOffset >= 0 ? (nMeanOffset + nHalf) / nPeriod : (nMeanOffset - nHalf) / nPeriod;
    if (nPeriods == 0 || !bRingFull)
        return false;
    // A positive mean takes all its periods off E, a negative one adds a single period. With a
    // period of 10000, a mean of 12000 lowers E by one and -26000 raises it by one, not three.
    m_nExtraFrames = static_cast<int32_t>(std::clamp<int64_t>(
        m_nExtraFrames - std::max<int64_t>(nPeriods, -1), 0, k_nMaxExtraFrames));
    return true;
}

void TRLWaitForFrameStart(uint32_t unTarget, const std::function<uint32_t()>& now) {
    // With 3400 us to go this sleeps 3 ms and spins for the rest. A target already past gives no
    // sleep, and the loop ends at its first test.
    const int32_t nMilliseconds = TRLMicrosecondsBetween(now(), unTarget) / 1000;
    if (nMilliseconds >= 1)
        os::SleepFor(std::chrono::milliseconds(nMilliseconds));
    while (TRLMicrosecondsBetween(unTarget, now()) <= 0) {
    }
}
