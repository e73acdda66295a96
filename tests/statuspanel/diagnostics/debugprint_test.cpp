/*
 * A child process prints one formatted line with a wide-character serial and 3000 filler
 * characters; the test reads it back and expects the start intact and the whole cut to 2047
 * characters.
 */
#include "statuspanel/diagnostics/debugprint.h"

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CHILD_PROCESS(PrintLongLine) {
    const std::string sLong(3000, 'x');
    DebugPrintf("HID opened: VID %04x PID %04x serial %S %s\n", 0x4c55, 0x0101, L"SIM-1",
                sLong.c_str());
    return 0;
}

TEST(DebugPrint, FormatsWideSerialsAndCutsLongLines) {
    support::CChildProcess child = support::StartChild("PrintLongLine");
    const std::string sOutput = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_EQ(sOutput.size(), 2047u);
    EXPECT_EQ(sOutput.substr(0, 42), "HID opened: VID 4c55 PID 0101 serial SIM-1");
}

} // namespace
