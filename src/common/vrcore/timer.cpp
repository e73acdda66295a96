#include "vrcore/timer.h"

#include "os/clock.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <ctime>

static_assert(GetTicksPerSecond() == os::k_nTicksPerSecond);

namespace {

constexpr int64_t k_nNotStarted = INT64_MIN;
constexpr double k_flSecondsPerCentury = 100 * 365.25 * 24 * 3600;

constinit std::atomic<int64_t> g_nStartTicks = k_nNotStarted;

/// A signal handler cannot ask for the time zone, which takes a lock; it takes this offset.
constinit std::atomic<int64_t> g_nLocalOffsetSeconds = 0;

struct CivilDate_t {
    int64_t nYear;
    unsigned unMonth; ///< 1 to 12
    unsigned unDay;   ///< 1 to 31
};

/// The proleptic Gregorian date of a day counted from 1970-01-01, by eras of 400 years.
constexpr CivilDate_t CivilDateFromDays(int64_t nDays) {
    nDays += 719468;
    const int64_t nEra = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const auto unDayOfEra = static_cast<unsigned>(nDays - nEra * 146097);
    const unsigned unYearOfEra =
        (unDayOfEra - unDayOfEra / 1460 + unDayOfEra / 36524 - unDayOfEra / 146096) / 365;
    const unsigned unDayOfYear =
        unDayOfEra - (365 * unYearOfEra + unYearOfEra / 4 - unYearOfEra / 100);
    const unsigned unShiftedMonth = (5 * unDayOfYear + 2) / 153; // From March.
    const unsigned unMonth = unShiftedMonth < 10 ? unShiftedMonth + 3 : unShiftedMonth - 9;
    return {unYearOfEra + nEra * 400 + (unMonth <= 2), unMonth,
            unDayOfYear - (153 * unShiftedMonth + 2) / 5 + 1};
}
static_assert(CivilDateFromDays(0).nYear == 1970 && CivilDateFromDays(20816).unMonth == 12 &&
              CivilDateFromDays(20816).unDay == 29);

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
    return TicksToSecondsSinceStart(GetTicks());
}

uint32_t GetMillisecondsSinceStart() {
    return static_cast<uint32_t>(static_cast<int64_t>(GetSecondsSinceStart() * 1000));
}

double TicksToSecondsSinceStart(int64_t nTicks) {
    // Either may come from a block that another process wrote over: the start too, which a
    // client takes from the server's.
    return TicksToSeconds(TicksBetween(GetTimerStartTicks(), nTicks));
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

    return FormatTimestamp(GetUnixTimeMilliseconds());
}

std::string FormatTimestamp(int64_t nUnixMilliseconds) {
    const int64_t nSeconds =
        nUnixMilliseconds >= 0 ? nUnixMilliseconds / 1000 : (nUnixMilliseconds - 999) / 1000;
    return FormatLocalTime("%a %b %d %Y %H:%M:%S", nSeconds) +
           FormatString(".%03u", static_cast<uint32_t>(nUnixMilliseconds - nSeconds * 1000));
}

int64_t GetUnixTimeMilliseconds() {
    return std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
}

void AddTimestamp(os::CFixedText& text) {
    static constexpr std::string_view k_svDays[] = {"Thu", "Fri", "Sat", "Sun",
                                                    "Mon", "Tue", "Wed"};
    static constexpr std::string_view k_svMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nLocalSeconds = now.tv_sec + g_nLocalOffsetSeconds.load();
    const int64_t nDays = (nLocalSeconds >= 0 ? nLocalSeconds : nLocalSeconds - 86399) / 86400;
    const int64_t nSecondOfDay = nLocalSeconds - nDays * 86400;
    const CivilDate_t date = CivilDateFromDays(nDays);

    text.Add(k_svDays[((nDays % 7) + 7) % 7]).Add(" ").Add(k_svMonths[date.unMonth - 1]).Add(" ");
    text.AddNumber(date.unDay, 10, 2)
        .Add(" ")
        .AddNumber(static_cast<uint64_t>(date.nYear))
        .Add(" ");
    text.AddNumber(nSecondOfDay / 3600, 10, 2).Add(":").AddNumber(nSecondOfDay / 60 % 60, 10, 2);
    text.Add(":").AddNumber(nSecondOfDay % 60, 10, 2).Add(".");
    text.AddNumber(now.tv_nsec / 1000000, 10, 3);
}

std::string FormatDate(int64_t nUnixSeconds) {
    return FormatLocalTime("%Y-%m-%d", nUnixSeconds);
}

std::string FormatLocalTime(const char* pchFormat, int64_t nUnixSeconds) {
    const time_t time = nUnixSeconds;
    tm local;
    if (!localtime_r(&time, &local))
        return {};
    g_nLocalOffsetSeconds = local.tm_gmtoff;

    // The program that we are loaded into may have chosen another locale.
    const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    char rchText[128];
    const size_t unLength = strftime_l(rchText, sizeof(rchText), pchFormat, &local, english);
    freelocale(english);
    return {rchText, unLength};
}
