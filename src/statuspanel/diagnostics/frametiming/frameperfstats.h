#pragma once

#include "tandril/frametiming.h"

#include <QString>

#include <array>
#include <cstdint>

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

/// Runs of frames that were not shown as rendered, over the whole run, and the newest frames for
/// the indicator. Fed by the frame listener on the GUI thread; read there too.
class CVRFramePerfStats {
public:
    static constexpr uint32_t k_unRecentSamples = 720;

    static CVRFramePerfStats* Instance();

    /// Starts listening; nothing disables it.
    void Enable();
    bool IsEnabled() const { return m_bEnabled; }
    static void OnFrame(const vr::FrameTiming_t& frame);

    /// The newest samples, oldest first; false when not enabled or more are asked for than kept.
    bool GetRecentSamples(uint32_t unCount, FramePerfSample_t* pSamples) const;
    /// "%1/1 %2/2 %3/3 %4/4 %5/%6"; empty when not enabled.
    QString GetSummary() const;
    QString GetDropReport(char chSeparator) const;
    void LogDropReport() const;

private:
    CVRFramePerfStats() = default;
    void Record(const vr::FrameTiming_t& frame);

    std::array<FramePerfSample_t, k_unRecentSamples> m_samples{};
    uint32_t m_unNextSample = 0;
    /// Runs of exactly 1, 2 and 3 frames, and of 4 or more.
    std::array<uint32_t, 4> m_dropRuns{};
    uint32_t m_unNonNormalFrames = 0;
    uint32_t m_unFrames = 0;
    uint32_t m_unCurrentRun = 0;
    bool m_bEnabled = false;
};
