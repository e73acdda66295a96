// A bench program never waits for a person: a dialog fails its figure with the dialog's text,
// and the program ends.

#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace support;

struct Case_t {
    const char* pchFigure;
    const char* pchRows;
    int nCode;
};

TEST(BenchFigures, ADialogFailsTheFigureWithItsText) {
    const Case_t cases[] = {
        {"dialog_while_waiting",
         "failed dialog_while_waiting a dialog waited for a person: \"The disk is full.\"\n", 1},
        {"dialog_in_measured_call",
         "failed dialog_in_measured_call a dialog waited for a person: \"No device Plug it in "
         "again.\"\n",
         1},
        {"modeless_dialog", "figure modeless_dialog 0.500 1 0.5 1 ns\n", 0},
        {"no_dialog", "figure no_dialog 0.500 1 0.5 1 ns\n", 0},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(test.pchFigure);
        CChildProcess bench =
            StartProgram({BuildPath("testbin/bench_figures_fixture"), test.pchFigure});
        EXPECT_EQ(bench.ReadAll(), test.pchRows);
        EXPECT_EQ(bench.Wait(), test.nCode);
    }
}

} // namespace
