/*
 * Feeds a table of frame times, display rates and bus loads through FrameBudgetMs and then
 * BuildPerformanceSummary, and compares the finished HTML. The budget from the first call goes
 * into the second, so a wrong one spoils both the printed limit and the colour of the frame time.
 * No row depends on another.
 */
#include "statuspanel/overlay/headsetwarning.h"

#include <gtest/gtest.h>

namespace {

struct SummaryCase_t {
    const char* pchName;
    float flFrameMs;
    float flDisplayFrequencyHz;
    int nBusPercent;
    const char* pchExpected;
};

// The rows sit on the edges where the output changes: 3% bus load is left out and 4% is shown, and
// a frame of exactly the budget already loses its green. A rate of 0 counts as 90 Hz, which gives
// 1000 / 90 = 11.1 ms.
const SummaryCase_t k_summaryCases[] = {
    {"under budget at 90 Hz", 4.24f, 90, 0,
     "<font color=#81b818>4.2</font> <font color=#999999>of 11.1 ms (90 Hz)</font>"},
    {"at 120 Hz", 2, 120, 3,
     "<font color=#81b818>2.0</font> <font color=#999999>of 8.3 ms (120 Hz)</font>"},
    {"exactly the budget", 10, 100, 0,
     "<font color=#f4d330>10.0</font> <font color=#999999>of 10.0 ms (100 Hz)</font>"},
    {"exactly twice the budget", 20, 100, 0,
     "<font color=#c80a0a>20.0</font> <font color=#999999>of 10.0 ms (100 Hz)</font>"},
    {"unknown rate", 1, 0, 0,
     "<font color=#81b818>1.0</font> <font color=#999999>of 11.1 ms (90 Hz)</font>"},
    {"low bus load", 1, 100, 4,
     "<font color=#999999>Bus=4% </font> <font color=#81b818>1.0</font> "
     "<font color=#999999>of 10.0 ms (100 Hz)</font>"},
    {"busy bus", 1, 100, 10,
     "<font color=#f4d330>Bus=10% </font> <font color=#81b818>1.0</font> "
     "<font color=#999999>of 10.0 ms (100 Hz)</font>"},
    {"very busy bus", 1, 100, 50,
     "<font color=#c80a0a>Bus=50% </font> <font color=#81b818>1.0</font> "
     "<font color=#999999>of 10.0 ms (100 Hz)</font>"},
    {"saturated bus", 1, 100, 51,
     "<font color=#ff38ff>Bus=51% </font> <font color=#81b818>1.0</font> "
     "<font color=#999999>of 10.0 ms (100 Hz)</font>"},
};

TEST(PerformanceSummary, ColoursTheFrameTimeAgainstTheBudgetAndShowsABusyBus) {
    for (const SummaryCase_t& summary : k_summaryCases) {
        SCOPED_TRACE(summary.pchName);
        const float flBudgetMs = FrameBudgetMs(summary.flDisplayFrequencyHz);
        EXPECT_EQ(BuildPerformanceSummary(summary.flFrameMs, flBudgetMs, summary.nBusPercent)
                      .toStdString(),
                  summary.pchExpected);
    }
}

} // namespace
