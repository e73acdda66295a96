#pragma once

#include "os/clock.h"

struct Vsync_t {
    uint64_t ulCounter = 0;
    int64_t nTicks = 0;

    float GetSecondsSince() const {
        return static_cast<float>(os::GetTicks() - nTicks) / os::k_nTicksPerSecond;
    }
};

/// A panel's vertical blanks as a function of time. No thread counts them, so the counter is right
/// however late a process runs, and all who hold a copy agree.
class CVsyncClock {
public:
    CVsyncClock() = default;

    /// The rate is in hertz, and not 0.
    CVsyncClock(Vsync_t origin, uint32_t unRate) : m_origin(origin), m_unRate(unRate) {}

    uint32_t GetRate() const { return m_unRate; }

    /// The newest vsync at that time.
    Vsync_t GetLast(int64_t nTicks = os::GetTicks()) const {
        const int64_t nElapsed = nTicks > m_origin.nTicks ? nTicks - m_origin.nTicks : 0;
        return Get(m_origin.ulCounter + static_cast<uint64_t>(nElapsed / GetPeriod()));
    }

    Vsync_t GetNext(int64_t nTicks = os::GetTicks()) const {
        return Get(GetLast(nTicks).ulCounter + 1);
    }

    Vsync_t Get(uint64_t ulCounter) const {
        const auto nFrames = static_cast<int64_t>(ulCounter - m_origin.ulCounter);
        return {ulCounter, m_origin.nTicks + nFrames * GetPeriod()};
    }

    /// The clock that counts on from here at another rate, without a jump.
    CVsyncClock WithRate(uint32_t unRate, int64_t nTicks = os::GetTicks()) const {
        CVsyncClock clock(GetLast(nTicks), unRate);
        if (clock.GetNext(clock.m_origin.nTicks).nTicks <= nTicks)
            clock.m_origin.nTicks = nTicks;
        return clock;
    }

private:
    int64_t GetPeriod() const { return os::k_nTicksPerSecond / m_unRate; }

    Vsync_t m_origin;
    uint32_t m_unRate = 1;
};
