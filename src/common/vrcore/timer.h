#pragma once

#include "os/fixedtext.h"

#include <cstdint>
#include <optional>
#include <string>

// The time base of poses, frames, logs and time-outs. Ticks are the system's monotonic clock and
// mean the same in every process. "Seconds since start" agree between processes that share a start.

constexpr int64_t GetTicksPerSecond() {
    return 1'000'000'000;
}

int64_t GetTicks();

/// Sets the start, by default to now. Without this call the start is the timer's first use.
void InitHighResTimer(std::optional<int64_t> nStartTicks = std::nullopt);
int64_t GetTimerStartTicks();

double GetSecondsSinceStart();

/// Whole milliseconds since the start, as log lines carry them; wraps after 49 days.
uint32_t GetMillisecondsSinceStart();

/// These convert moments.
double TicksToSecondsSinceStart(int64_t nTicks);
int64_t SecondsToAbsoluteTicks(double flSecondsSinceStart);

/// From one moment to another. It wraps where it would overflow, as it may for a moment that
/// another process wrote over.
constexpr int64_t TicksBetween(int64_t nFrom, int64_t nTo) {
    return static_cast<int64_t>(static_cast<uint64_t>(nTo) - static_cast<uint64_t>(nFrom));
}

/// These convert durations. One beyond a century is cut to that, and NaN is 0.
int64_t SecondsToTicks(double flSeconds);
constexpr double TicksToSeconds(int64_t nTicks) {
    return static_cast<double>(nTicks) / GetTicksPerSecond();
}

/// A tick is a nanosecond.
constexpr int64_t TicksToNanoseconds(int64_t nTicks) {
    return nTicks;
}
constexpr int64_t NanosecondsToTicks(int64_t nNanoseconds) {
    return nNanoseconds;
}

/// Seconds since 1970.
int64_t GetUnixTime();

/// The local time now: "Mon Jan 05 2026 13:04:05.678", or without them "Mon Jan 05 13:04:05 2026".
std::string GetTimestampString(bool bWithMilliseconds);

/// The local time of that moment, milliseconds since 1970, as GetTimestampString(true) has it.
std::string FormatTimestamp(int64_t nUnixMilliseconds);

/// Milliseconds since 1970.
int64_t GetUnixTimeMilliseconds();

/// The same text with milliseconds, fit for a signal handler: neither allocates nor locks. Local
/// time is as far from UTC as at the newest local time formatted in this process.
void AddTimestamp(os::CFixedText& text);

/// The local date: "2026-01-05".
std::string FormatDate(int64_t nUnixSeconds);

/// The local time in a strftime format, with English names. At most 127 characters.
std::string FormatLocalTime(const char* pchFormat, int64_t nUnixSeconds);

/// Adds up the time between each Start and Stop.
class CStopwatch {
public:
    void Start() { m_nStartTicks = m_nStartTicks.value_or(GetTicks()); }
    void Stop() {
        m_nTotalTicks = GetElapsedTicks();
        m_nStartTicks.reset();
    }
    void Clear() { *this = {}; }

    bool IsRunning() const { return m_nStartTicks.has_value(); }
    double GetElapsedSeconds() const { return TicksToSeconds(GetElapsedTicks()); }

private:
    int64_t GetElapsedTicks() const {
        return m_nTotalTicks + (m_nStartTicks ? GetTicks() - *m_nStartTicks : 0);
    }

    std::optional<int64_t> m_nStartTicks;
    int64_t m_nTotalTicks = 0;
};
