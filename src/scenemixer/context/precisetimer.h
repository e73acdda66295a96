#pragma once

/// Wakes a thread at an exact moment. With VR_COMPOSITOR_USE_PRECISE_TIMER set to 0 it spins
/// instead of sleeping.
class CPreciseTimer {
public:
    CPreciseTimer();

    /// The frame loop waits at most this long: it waits for moments that lie a few vsyncs ahead.
    static constexpr double k_flLongestWaitSeconds = 1;

    /// The time is seconds since the timer's start. One that has passed costs no system call.
    /// One beyond the longest wait is reported, and the wait ends at that bound: such times come
    /// from vsync records that another process has damaged.
    void WaitUntil(double flTime) const;

private:
    bool m_bEnabled = true;
};
