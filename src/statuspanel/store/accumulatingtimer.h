#pragma once

/// Seconds that something was going on, over any number of spans, on the process's clock.
class CAccumulatingTimer {
public:
    void Start();
    void Stop();
    void Reset() { *this = {}; }

    bool IsRunning() const { return m_bRunning; }
    /// The closed spans and the one that is running.
    float GetElapsedSeconds() const;

private:
    bool m_bRunning = false;
    float m_flStartSeconds = 0;
    float m_flAccumulatedSeconds = 0;
};
