#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

namespace {

std::string ConsolePath() {
    return support::BuildPath("testbin/tools/farspire/bin/linux64/farspire_console");
}

int RunConsole(support::Arguments arguments) {
    arguments.insert(arguments.begin(), ConsolePath());
    support::CChildProcess console({.arguments = std::move(arguments)},
                                   support::CChildProcess::EErrors::ToOutput);
    console.ReadAll();
    return console.Wait().value_or(-1);
}

TEST(FarspireConsole, KeepsEachCalibrationOrSaysWhyNot) {
    support::CPrivateFolders folders;
    const std::string sState = folders.TempPath("calibrations.txt");
    folders.SetVariable("LUMETRA_FARSPIRE_CONSOLE_STATE", sState);

    EXPECT_EQ(RunConsole({"/serial", "LHR-0001", "trackpadcalibrate"}), 0);
    EXPECT_EQ(RunConsole({"/serial", "LHR-0002", "trackpadcalibrate"}), 0);
    EXPECT_EQ(RunConsole({"/serial", "LHR-0003", "calibrate"}), 2) << "an unknown command";
    EXPECT_EQ(RunConsole({"/serial", "", "trackpadcalibrate"}), 2) << "no serial";
    folders.SetVariable("LUMETRA_FARSPIRE_CONSOLE_FAIL", "1");
    EXPECT_EQ(RunConsole({"/serial", "LHR-0004", "trackpadcalibrate"}), 3) << "no such controller";

    EXPECT_EQ(support::ReadFile(sState),
              "trackpadcalibrate LHR-0001\ntrackpadcalibrate LHR-0002\n");
}

} // namespace
