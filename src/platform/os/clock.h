#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace os {

using Duration = std::chrono::nanoseconds;

inline constexpr int64_t k_nTicksPerSecond = 1'000'000'000;

/// The time-out that never passes.
inline constexpr Duration k_forever = Duration::max();

/// The monotonic counter, in nanoseconds. It reads the same in every process.
int64_t GetTicks();

void SleepUntilTicks(int64_t nTicks);
void SleepFor(Duration duration);

/// A time-out in milliseconds as the interfaces carry it: all ones means no limit.
constexpr Duration TimeoutFromMilliseconds(uint32_t unMilliseconds) {
    return unMilliseconds == UINT32_MAX ? k_forever : std::chrono::milliseconds(unMilliseconds);
}

/// The moment at which a wait gives up. Every wait takes one, or a duration from now.
class CDeadline {
public:
    template <typename Rep, typename Period>
    CDeadline(std::chrono::duration<Rep, Period> timeout)
        : m_nTicks(TicksAfter(std::chrono::duration_cast<Duration>(timeout))) {}

    static CDeadline AtTicks(int64_t nTicks) { return CDeadline(nTicks); }

    bool IsNever() const { return m_nTicks == INT64_MAX; }
    bool HasPassed() const { return Remaining() == Duration::zero(); }

    /// Zero once it has passed; k_forever if it never will.
    Duration Remaining() const;
    int64_t Ticks() const { return m_nTicks; }

private:
    explicit CDeadline(int64_t nTicks) : m_nTicks(nTicks) {}
    static int64_t TicksAfter(Duration timeout);

    int64_t m_nTicks;
};

constexpr timespec TicksToTimespec(int64_t nTicks) {
    return {.tv_sec = nTicks / k_nTicksPerSecond, .tv_nsec = nTicks % k_nTicksPerSecond};
}

} // namespace os
