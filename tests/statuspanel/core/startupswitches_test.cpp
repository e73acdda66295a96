/*
 * Checks how start arguments are searched for a switch, read for a value and joined into one line.
 * Each check builds its switches from a literal list, so no application object is needed.
 */
#include "statuspanel/core/startupswitches.h"

#include <gtest/gtest.h>

namespace {

// The switch decides whether case counts: "-ResetSettings" is found as "-resetsettings", but
// "-NoRunOnce" is not found as "-norunonce". The whole argument is compared, so "x-norunonce" does
// not match either.
TEST(StartupSwitches, SomeCountInAnyCaseAndOthersOnlyAsWritten) {
    struct Case_t {
        const char* pchArgument;
        const char* pchSwitch;
        bool bExpected;
    };
    const Case_t k_cases[] = {
        {"-norunonce", "-norunonce", true},           {"-NoRunOnce", "-norunonce", false},
        {"-nokillprocess", "-nokillprocess", true},   {"-NOKILLPROCESS", "-nokillprocess", false},
        {"-ResetSettings", "-resetsettings", true},   {"-RESETSYSTEM", "-resetsystem", true},
        {"-quarnvivesetup", "-QuarnViveSetup", true}, {"-NoMaster", "-nomaster", false},
        {"x-norunonce", "-norunonce", false},
    };
    for (const Case_t& test : k_cases) {
        // The neighbours "a" and "b" show that a switch is found between other arguments.
        const CStartupSwitches switches({"a", test.pchArgument, "b"});
        EXPECT_EQ(switches.Has(test.pchSwitch), test.bExpected)
            << test.pchArgument << " as " << test.pchSwitch;
    }
}

TEST(StartupSwitches, AValueIsTheNextArgument) {
    EXPECT_EQ(CStartupSwitches({"-language", "german"}).GetValue("-language"), "german");
    EXPECT_EQ(CStartupSwitches({"-x", "-language"}).GetValue("-language"), std::nullopt)
        << "as the last word it has no value";
    // The name is compared with its case here, so "-Language" yields no value.
    EXPECT_EQ(CStartupSwitches({"-Language", "german"}).GetValue("-language"), std::nullopt);
}

TEST(StartupSwitches, ASecondStartJoinsItsArgumentsWithSingleBlanks) {
    EXPECT_EQ(CStartupSwitches({"-launchurl", "statuspanel://quit"}).JoinArguments(),
              "-launchurl statuspanel://quit");
    EXPECT_EQ(CStartupSwitches({}).JoinArguments(), "");
}

} // namespace
