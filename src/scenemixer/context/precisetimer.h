#pragma once

/// Wakes a thread at an exact moment. With VR_COMPOSITOR_USE_PRECISE_TIMER set to 0 it spins
/// instead of sleeping.
class CPreciseTimer {
public:
    CPreciseTimer();

    /// The time is seconds since the timer's start. One that has passed costs no system call.
    void WaitUntil(double flTime) const;

private:
    bool m_bEnabled = true;
};
