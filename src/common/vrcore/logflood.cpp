/*
 * Compares tick counts under a mutex to let one line through per interval and count the rest. Log
 * asks Admit first, formats only an admitted line, and lets DescribeHeldBack put the count behind
 * it. Admit resets the count as it hands it over, so each held-back line is told of once at most.
 */
#include "vrcore/logflood.h"

#include "vrcore/timer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

CLogFlood::CLogFlood(std::chrono::nanoseconds interval)
    : m_nIntervalTicks(SecondsToTicks(std::chrono::duration<double>(interval).count())) {}

std::optional<uint64_t> CLogFlood::Admit() {
    const int64_t nNow = GetTicks();
    const std::scoped_lock lock(m_mutex);
    // An empty time means that nothing was written yet, so the first line passes whatever the
    // clock reads.
    if (m_nLastWrittenTicks && nNow - *m_nLastWrittenTicks < m_nIntervalTicks) {
        ++m_ulHeldBack;
        return std::nullopt;
    }
    m_nLastWrittenTicks = nNow;
    const uint64_t ulHeldBack = m_ulHeldBack;
    m_ulHeldBack = 0;
    return ulHeldBack;
}

void CLogFlood::Log(ELogLevel eLevel, const char* pchFormat, ...) {
    const std::optional<uint64_t> ulHeldBack = Admit();
    if (!ulHeldBack || !IsLogLevelEnabled(eLevel))
        return;
    char line[1024];
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(line, sizeof(line), pchFormat, args);
    va_end(args);
    // The line's own end goes after the count.
    std::string_view svLine(line);
    while (svLine.ends_with('\n'))
        svLine.remove_suffix(1);
    char count[64];
    LogWithLevel(eLevel, "%.*s%s", static_cast<int>(svLine.size()), svLine.data(),
                 DescribeHeldBack(*ulHeldBack, count));
}

const char* CLogFlood::DescribeHeldBack(uint64_t ulHeldBack, char (&buffer)[64]) {
    if (ulHeldBack == 0)
        return "";
    // The longest number has 20 digits, which makes 56 bytes with the closing zero, so 64 are
    // enough.
    std::snprintf(buffer, sizeof(buffer), " (and %" PRIu64 " more like it since the last)",
                  ulHeldBack);
    return buffer;
}
