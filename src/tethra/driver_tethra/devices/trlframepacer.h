#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

/// When the compositor's next frame starts, so that it reaches the headset just before the
/// display deadline that the headset's frame grid gives. Times are microseconds of the session's
/// 32-bit clock and are compared through their wrapping difference; the period P is 1 us to 1 s.
///
/// The run-start offset R is how long before the headset's vsync a frame starts; the extra
/// frames E are how many whole periods of latency lie between a frame's start and its display.
/// The compositor's present thread alone uses it.
class TRLFramePacer {
public:
    static constexpr int32_t k_nDefaultRunStart = 2000;
    static constexpr int32_t k_nDefaultExtraFrames = 1;
    /// The pacing keeps E in 0..4, the deadline statistics in 0..15.
    static constexpr int32_t k_nMaxPacedExtraFrames = 4;
    static constexpr int32_t k_nMaxExtraFrames = 15;
    /// A headset below this feature level is paced on the vsync reference alone.
    static constexpr uint32_t k_unGridFeatureLevel = 6;
    /// From this feature level on the run-start offset follows the frames' measured times.
    static constexpr uint32_t k_unMeasuredFeatureLevel = 9;

    /// The frame's target start, and for grid pacing the vsync offset and reprojection flags.
    struct Pace_t {
        uint32_t unTarget = 0;
        std::optional<int32_t> nVsyncOffset; ///< From now to the frame's vsync on the grid.
        uint32_t unReprojectionFlags = 0;
    };

    /// Below feature level 6: the grid time nearest to now, at least 8 ms after the last target.
    Pace_t PaceOnReference(uint32_t unNow, uint32_t unPeriod, uint32_t unVsyncReference);
    /// Feature level 6 and up. nRunStartBefore is R before this frame's tuning; nextFrameTime
    /// gives the first time at or after its argument on the headset's frame grid.
    Pace_t PaceOnGrid(uint32_t unNow, uint32_t unPeriod, int32_t nRunStartBefore,
                      uint32_t unFramesToThrottle, uint32_t unAdditionalFramesToPredict,
                      const std::function<uint32_t(uint32_t)>& nextFrameTime);
    /// The frame started waiting for its target.
    void TakeTarget(uint32_t unTarget) { m_unLastTarget = unTarget; }

    /// Moves whole periods of R into E, so that R lies in 1..P.
    void NormaliseRunStart(int32_t nPeriod);
    /// The measured tuning: R moves so that 99.5 % of the samples (how much earlier than needed
    /// frames started) leave a 2 ms margin, within 1 to 4 periods, and falls by a small step at
    /// a time. Fewer than 10 samples change nothing. True when R changed.
    bool TuneRunStart(std::span<int32_t> samples, int32_t nPeriod);
    /// The older headsets' tuning: the headset's wanted offset (ms) when it gives one, else a
    /// step toward its target phase (fraction of a period).
    void TuneRunStartByPhase(double flWantedMilliseconds, double flPhase, double flTargetPhase,
                             int32_t nPeriod);
    /// The mean deadline offset of a full ring in whole periods (halves away from zero) moves E;
    /// late frames add at most one. True when the ring is to be cleared.
    bool UpdateExtraFrames(int64_t nMeanOffset, bool bRingFull, int32_t nPeriod);

    int32_t RunStart() const { return m_nRunStart; }
    int32_t ExtraFrames() const { return m_nExtraFrames; }
    void SetRunStart(int32_t nRunStart) { m_nRunStart = nRunStart; }
    void SetExtraFrames(int32_t nExtraFrames) { m_nExtraFrames = nExtraFrames; }
    /// The frame's latency target: E whole periods plus R.
    int32_t FrameLatency(int32_t nPeriod) const { return m_nExtraFrames * nPeriod + m_nRunStart; }

private:
    uint32_t m_unLastTarget = 0; ///< 0: none yet.
    uint32_t m_unLastVsync = 0;  ///< 0: none yet.
    int32_t m_nRunStart = k_nDefaultRunStart;
    int32_t m_nExtraFrames = k_nDefaultExtraFrames;
};

/// Sleeps to the last whole millisecond before the target, then spins until the clock is past
/// it. now reads the clock that the target is on.
void TRLWaitForFrameStart(uint32_t unTarget, const std::function<uint32_t()>& now);
