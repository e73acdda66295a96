#include "vrcore/timer.h"

#include "os/clock.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>

static_assert(GetTicksPerSecond() == os::k_nTicksPerSecond);

namespace {

constexpr int64_t k_nNotStarted = INT64_MIN;
constexpr double k_flSecondsPerCentury = 100 * 365.25 * 24 * 3600;

constinit std::atomic<int64_t> g_nStartTicks = k_nNotStarted;

} // namespace

int64_t GetTicks() {
    return os::GetTicks();
}

void InitHighResTimer(std::optional<int64_t> nStartTicks) {
    g_nStartTicks = nStartTicks.value_or(GetTicks());
}

int64_t GetTimerStartTicks() {
    if (int64_t nStart = g_nStartTicks; nStart == k_nNotStarted)
        g_nStartTicks.compare_exchange_strong(nStart, GetTicks());
    return g_nStartTicks;
}

double GetSecondsSinceStart() {
    const int64_t nStart = GetTimerStartTicks();
    return TicksToSeconds(GetTicks() - nStart);
}

uint32_t GetMillisecondsSinceStart() {
    return static_cast<uint32_t>(static_cast<int64_t>(GetSecondsSinceStart() * 1000));
}

double TicksToSecondsSinceStart(int64_t nTicks) {
    // Unsigned, since another process may have written any value.
    return TicksToSeconds(static_cast<uint64_t>(nTicks) - GetTimerStartTicks());
}

int64_t SecondsToAbsoluteTicks(double flSecondsSinceStart) {
    return GetTimerStartTicks() + SecondsToTicks(flSecondsSinceStart);
}

int64_t SecondsToTicks(double flSeconds) {
    if (std::isnan(flSeconds))
        return 0;
    flSeconds = std::clamp(flSeconds, -k_flSecondsPerCentury, k_flSecondsPerCentury);
    return static_cast<int64_t>(flSeconds * GetTicksPerSecond());
}

int64_t GetUnixTime() {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

std::string GetTimestampString(bool bWithMilliseconds) {
    if (!bWithMilliseconds)
        return FormatLocalTime("%a %b %d %H:%M:%S %Y", GetUnixTime());

    const int64_t nUnixMs =
        std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
    return FormatLocalTime("%a %b %d %Y %H:%M:%S", nUnixMs / 1000) +
           FormatString(".%03u", static_cast<uint32_t>(nUnixMs % 1000));
}

std::string FormatDate(int64_t nUnixSeconds) {
    return FormatLocalTime("%Y-%m-%d", nUnixSeconds);
}

std::string FormatLocalTime(const char* pchFormat, int64_t nUnixSeconds) {
    const time_t time = nUnixSeconds;
    tm local;
    if (!localtime_r(&time, &local))
        return {};

    // The program that we are loaded into may have chosen another locale.
    const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    char rchText[128];
    const size_t unLength = strftime_l(rchText, sizeof(rchText), pchFormat, &local, english);
    freelocale(english);
    return {rchText, unLength};
}
