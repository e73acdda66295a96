#pragma once

#include "os/clock.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

/// A value that shows what a figure is made of, under a name of its own in `--json`, which ends in
/// its unit ("rss_growth_compositor_mb").
struct Detail_t {
    std::string sName;
    double flValue;
};

/// The figure is flMeasured / flFloor, where the floor is what the bare machine needs for the same
/// job. A figure that has no floor leaves it at 1.
struct Measurement_t {
    double flMeasured;
    double flFloor = 1;
    const char* pchUnit = "ns";
    std::vector<Detail_t> details = {};
};

/// Whether a figure's limit is the most or the least that it should be.
enum class ELimit { AtMost, AtLeast };

/// Defines a figure and the most that it should be. The body runs in a process of its own, in a
/// private system (`folders`), and returns a Measurement_t. It throws to report a failure.
#define BENCH_FIGURE(name, flAtMost) BENCH_FIGURE_LIMITED(name, flAtMost, bench::ELimit::AtMost)

/// The same for a figure that should be at least its limit, such as a rate.
#define BENCH_FIGURE_AT_LEAST(name, flAtLeast)                                                     \
    BENCH_FIGURE_LIMITED(name, flAtLeast, bench::ELimit::AtLeast)

#define BENCH_FIGURE_LIMITED(name, flLimit, eLimit)                                                \
    static bench::Measurement_t Measure_##name(support::CPrivateFolders&);                         \
    static const bool g_bFigure_##name =                                                           \
        bench::RegisterFigure(#name, flLimit, eLimit, Measure_##name);                             \
    static bench::Measurement_t Measure_##name([[maybe_unused]] support::CPrivateFolders& folders)

/// Runs the two in turns, so that both see the same machine, and gives each one's median time per
/// operation. One call of either performs nOperations operations.
Measurement_t CompareTimes(const std::function<void()>& measured,
                           const std::function<void()>& floor, int nOperations, int nRounds = 21);

/// Runs the two in turns, nRounds of each, so that both see the same machine, and gives the
/// median of what each returned.
Measurement_t CompareInTurns(const std::function<double()>& measured,
                             const std::function<double()>& floor, int nRounds);

/// flFraction 0.5 is the median.
double Percentile(std::vector<double> values, double flFraction);

/// Keeps the compiler from dropping the work that made the value.
template <typename T>
void KeepAlive(const T& value) {
    asm volatile("" : : "m"(value) : "memory");
}

/// Makes the running figure fail for this reason, whatever its body returns: for what the bench
/// hears of outside its own calls, such as a dialog that a product window put up. The first
/// reason holds. From the figure's own thread.
void FailFigure(std::string sWhy);

/// Throws the reason that FailFigure was given, if it was: for the body's waits, so that the
/// figure ends there instead of going on without what failed.
void ThrowIfFailed();

bool RegisterFigure(const char* pchName, double flLimit, ELimit eLimit,
                    Measurement_t (*pMeasure)(support::CPrivateFolders&));

} // namespace bench
