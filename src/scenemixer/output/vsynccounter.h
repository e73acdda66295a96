#pragma once

#include <cstdint>
#include <optional>

struct OutputTiming_t;
class IHeadsetOutput;

/// Follows the headset's vsyncs from one wait to the next. For the render thread.
class CVsyncCounter {
public:
    struct Vsync_t {
        float flSecondsSince = 0.0f;
        uint64_t ulCounter = 0;
    };

    CVsyncCounter(IHeadsetOutput& output, const OutputTiming_t& timing)
        : m_output(output), m_timing(timing) {}

    /// Lets the output report its newest vsync, and reads the one that all processes share.
    std::optional<Vsync_t> Query();

    /// 0 when the vsync is unknown or overdue.
    float GetSecondsToNext(const std::optional<Vsync_t>& vsync) const;

    /// Counts from the newest vsync.
    void Restart();

    /// The vsyncs since the last call or restart; 0 when unknown. With bWaitForNext it first waits,
    /// for a second at most, until there is one.
    uint32_t Advance(bool bWaitForNext);

    uint64_t GetLast() const { return m_unLastVsyncCounter; }

private:
    IHeadsetOutput& m_output;
    const OutputTiming_t& m_timing;
    uint64_t m_unLastVsyncCounter = 0;
};
