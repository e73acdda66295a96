#pragma once

#include "vrcore/log.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

/// Holds back the lines of one kind that a flood brings, such as one for each bad datagram,
/// connection or request from outside: the first is written at once, and while they keep coming,
/// one each interval, which tells how many were held back since. For any thread.
///
///     static CLogFlood s_badDatagrams;
///     s_badDatagrams.Log(LogLevel_Warning, "Refused a datagram of %zu bytes", unSize);
class CLogFlood {
public:
    static constexpr std::chrono::seconds k_defaultInterval{10};

    explicit CLogFlood(std::chrono::nanoseconds interval = k_defaultInterval);

    /// For a line that goes to a log of its own: empty while it is to be held back, else how many
    /// were held back before it.
    std::optional<uint64_t> Admit();

    /// Writes the line to the process log when it is admitted, with the count held back before it.
    void Log(ELogLevel eLevel, const char* pchFormat, ...) VR_PRINTF_FORMAT(3, 4);

    /// What follows an admitted line that comes after held-back ones: " (and 12 more like it
    /// since the last)", or nothing.
    static const char* DescribeHeldBack(uint64_t ulHeldBack, char (&buffer)[64]);

private:
    const int64_t m_nIntervalTicks;
    std::mutex m_mutex;
    std::optional<int64_t> m_nLastWrittenTicks;
    uint64_t m_ulHeldBack = 0;
};
