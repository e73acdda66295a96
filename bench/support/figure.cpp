/*
 * Runs one benchmark figure by name and prints the outcome as rows for a script. Figures register
 * themselves during static initialisation; main looks one up, and Measure runs its body and turns
 * a result, an exception or a recorded failure into rows and an exit code. The failure reason is
 * state shared by the whole process, and it overrides both a returned measurement and the message
 * of an exception.
 */
#include "support/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace bench {
namespace {

struct Figure_t {
    std::string sName;
    double flLimit;
    ELimit eLimit;
    Measurement_t (*pMeasure)(support::CPrivateFolders&);
};

std::optional<std::string>& Failure() {
    static std::optional<std::string> s_sFailure;
    return s_sFailure;
}

// A function-local static is constructed on first use, so figures registered by static
// initialisers in other source files find a live vector whatever the initialisation order.
std::vector<Figure_t>& Figures() {
    static std::vector<Figure_t> s_figures;
    return s_figures;
}

double TimeOf(const std::function<void()>& work) {
    const int64_t nStart = os::GetTicks();
    work();
    return static_cast<double>(os::GetTicks() - nStart);
}

/// Five significant digits, without an exponent, so that the table reads at a glance.
std::string FormatValue(double flValue) {
    char text[32];
    // From 100000 on, %.5g would switch to an exponent: 123456.7 would print as 1.2346e+05 instead
    // of 123457.
    if (std::abs(flValue) >= 1e5)
        snprintf(text, sizeof(text), "%.0f", flValue);
    else
        snprintf(text, sizeof(text), "%.5g", flValue);
    return text;
}

/// The row that scripts/bench reads for a figure that has no value: "failed", name, why.
int Fail(const Figure_t& figure, const std::string& sWhy, support::CPrivateFolders& folders) {
    fprintf(stderr, "%s failed: %s\n", figure.sName.c_str(), sWhy.c_str());
    folders.PrintLogs();
    std::string sLine = sWhy;
    // The reader takes one row per line, so a message of several lines has to be flattened.
    std::ranges::replace(sLine, '\n', ' ');
    printf("failed %s %s\n", figure.sName.c_str(), sLine.c_str());
    return 1;
}

/// Prints the rows that scripts/bench reads: "figure", name, figure, limit, measured, floor, unit,
/// and "least" where the limit is the least that the figure should be; then "detail", name, value
/// for each detail.
int Measure(const Figure_t& figure) {
    // Declared outside the try block so that Fail can still print the logs after the body has
    // thrown.
    support::CPrivateFolders folders;
    try {
        const Measurement_t result = figure.pMeasure(folders);
        // A body can return normally although FailFigure was called meanwhile, so the reason is
        // checked before the result is printed.
        if (Failure())
            return Fail(figure, *Failure(), folders);
        // With 3000 measured, a floor of 2000 and a limit of 1.5, the values read "1.500 1.5 3000
        // 2000 ns". The limit is only printed: going past it still returns 0.
        printf("figure %s %.3f %g %s %s %s%s\n", figure.sName.c_str(),
               result.flMeasured / result.flFloor, figure.flLimit,
               FormatValue(result.flMeasured).c_str(), FormatValue(result.flFloor).c_str(),
               result.pchUnit, figure.eLimit == ELimit::AtLeast ? " least" : "");
        for (const Detail_t& detail : result.details)
            printf("detail %s %s\n", detail.sName.c_str(), FormatValue(detail.flValue).c_str());
        return 0;
    } catch (const std::exception& error) {
        return Fail(figure, Failure().value_or(error.what()), folders);
    }
}

} // namespace

Measurement_t CompareTimes(const std::function<void()>& measured,
                           const std::function<void()>& floor, int nOperations, int nRounds) {
    // One untimed run of each keeps first-run costs, such as cold caches, out of the rounds.
    measured();
    floor();
    return CompareInTurns([&] { return TimeOf(measured) / nOperations; },
                          [&] { return TimeOf(floor) / nOperations; }, nRounds);
}

Measurement_t CompareInTurns(const std::function<double()>& measured,
                             const std::function<double()>& floor, int nRounds) {
    std::vector<double> measuredValues, floorValues;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        measuredValues.push_back(measured());
        floorValues.push_back(floor());
    }
    return {Percentile(measuredValues, 0.5), Percentile(floorValues, 0.5)};
}

// Needs at least one value. The index is rounded down: of four values, 0.5 gives index 1, the
// lower middle one, and 1.0 gives the largest. Sorting works on a copy, so the caller's order
// stays.
double Percentile(std::vector<double> values, double flFraction) {
    std::ranges::sort(values);
    return values.at(static_cast<size_t>(flFraction * static_cast<double>(values.size() - 1)));
}

void FailFigure(std::string sWhy) {
    if (!Failure())
        Failure() = std::move(sWhy);
}

void ThrowIfFailed() {
    if (Failure())
        throw std::runtime_error(*Failure());
}

bool RegisterFigure(const char* pchName, double flLimit, ELimit eLimit,
                    Measurement_t (*pMeasure)(support::CPrivateFolders&)) {
    // The constant return value lets BENCH_FIGURE register a figure through the initialiser of a
    // static bool.
    Figures().push_back({pchName, flLimit, eLimit, pMeasure});
    return true;
}

} // namespace bench

/// With a figure's name, measures it. Without one, lists the names.
int main(int argc, char** argv) {
    // Comes first because the same executable also serves as a child process, which must not list
    // or measure figures.
    if (const auto nCode = support::RunChildIfAsked(argc, argv))
        return *nCode;
    for (const bench::Figure_t& figure : bench::Figures()) {
        if (argc < 2)
            puts(figure.sName.c_str());
        else if (figure.sName == argv[1])
            return bench::Measure(figure);
    }
    // An unknown name returns 2, apart from the 1 of a failed figure.
    return argc < 2 ? 0 : 2;
}
