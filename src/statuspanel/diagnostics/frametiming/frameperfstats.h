#pragma once

#include "tandril/frametiming.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

/// One frame as the frame-rate indicator draws it.
struct FramePerfSample_t {
    enum EKind : int32_t {
        Normal = 0,
        Reprojected = 1,
        MotionSmoothed = 2,
        OneThirdRate = 3,
        Dropped = 4,
    };

    /// The application's GPU time over the frame interval: 1 is one whole interval.
    float flCost = 0;
    /// The GPU's bus utilisation, 0 to 1; 0 unless measured.
    float flBusLoad = 0;
    /// Milliseconds, 0 when none.
    float flLatencyMs = 0;
    EKind eKind = Normal;
    /// Bit 0 of the frame's reprojection flags.
    bool bThrottled = false;
};

/// What the compositor did with the frame: a drop outranks every repeat.
FramePerfSample_t::EKind ClassifyFrame(const vr::FrameTiming_t& frame);

/// The headset's display frequency in Hz; nothing when it cannot be read or is not above 0.
std::optional<float> ReadDisplayFrequency();
/// 1000 / the headset's display frequency, or 90 Hz's interval when it cannot be read.
float ReadFrameIntervalMs();

/// Runs of frames that were not shown as rendered, over the whole run, and the newest frames for
/// the indicator. Fed by the frame listener on the GUI thread; the counters may be read from any
/// thread, each whole, though a summary may mix neighbouring frames.
class CVRFramePerfStats {
public:
    static constexpr uint32_t k_unRecentSamples = 720;
    static constexpr float k_flDefaultFrameIntervalMs = 11.111111f;

    static CVRFramePerfStats* Instance();

    /// Starts listening; nothing disables it.
    void Enable();
    bool IsEnabled() const { return m_bEnabled; }
    /// The listener: measures the frame interval and the bus load, then records the frame.
    static void OnFrame(const vr::FrameTiming_t& frame);
    /// Classifies and counts one frame with the interval and load measured for it.
    void Record(const vr::FrameTiming_t& frame, float flFrameIntervalMs, float flBusLoad);

    /// The newest samples, oldest first; false when not enabled or more are asked for than kept.
    bool GetRecentSamples(uint32_t unCount, FramePerfSample_t* pSamples) const;
    /// "%1/1 %2/2 %3/3 %4/4 %5/%6"; empty when not enabled.
    QString GetSummary() const;
    QString GetDropReport(char chSeparator) const;
    void LogDropReport() const;

private:
    CVRFramePerfStats() = default;

    std::array<FramePerfSample_t, k_unRecentSamples> m_samples{};
    uint32_t m_unNextSample = 0;
    /// Runs of exactly 1, 2 and 3 frames, and of 4 or more.
    std::array<std::atomic<uint32_t>, 4> m_dropRuns{};
    std::atomic<uint32_t> m_unNonNormalFrames = 0;
    std::atomic<uint32_t> m_unFrames = 0;
    uint32_t m_unCurrentRun = 0;
    std::atomic<bool> m_bEnabled = false;
};
